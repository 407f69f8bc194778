save @DATA@/notimage.txt out.bmp
