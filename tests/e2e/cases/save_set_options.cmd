# Properties are set before the save: 8 bits, run-length encoded.
save @DATA@/f24x2.bmp out.bmp --set zelBMPIndexedCompression=#zelRLE --depth 8
