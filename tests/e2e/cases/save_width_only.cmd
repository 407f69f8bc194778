# A width without a height cannot be scaled to.
save @DATA@/f24.bmp out.bmp --width 10
