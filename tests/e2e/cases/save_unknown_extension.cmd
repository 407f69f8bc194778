save @DATA@/f24.bmp photo.xyz
