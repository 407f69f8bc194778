# A 32-bit sample whose fourth bytes are all zero, interlaced at the hardest level.
save @DATA@/f32.bmp out.png --set zelPNGInterlace=#TRUE --set zelPNGCompressRate=9
