# An OUTPUT is needed: one line and a hint, exit 2.
save @DATA@/f24.bmp
