# The folder is missing: the cause is named, and no file is made.
save @DATA@/f24.bmp missing/out.tif
