# An 8-bit sample as one grey component.
save @DATA@/f8.bmp out.jpg --set zelJPGUseGrayScale=#TRUE --set zelJPGCompressRate=100
