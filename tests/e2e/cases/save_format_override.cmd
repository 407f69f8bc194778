# The format symbol wins over the extension.
save @DATA@/f24.bmp photo.xyz --format zelPNG
