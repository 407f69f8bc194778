# A top-down BMP is read with its rows in order and saved bottom-up.
save @DATA@/topdown24.bmp out.bmp
