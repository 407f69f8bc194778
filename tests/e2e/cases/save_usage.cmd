# An OUTPUT is needed: the usage, exit 2.
save @DATA@/f24.bmp
