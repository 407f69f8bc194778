# True colour with Deflate, stored under its old code 32946.
save @DATA@/f24.bmp out.tif --set zelTIFFTrueColorCompression=#zelDEFLATE --set zelTIFFDeflateCompressRate=9
