# The file cannot be created: error 7 and no file.
save @DATA@/f24.bmp missing/out.tif
