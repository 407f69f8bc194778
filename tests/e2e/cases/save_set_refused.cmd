# A --set the module refuses stops there: nothing is saved.
save @DATA@/f24.bmp out.jpg --set zelJPGCompressRate=900 --set zelPNGInterlace=#TRUE
