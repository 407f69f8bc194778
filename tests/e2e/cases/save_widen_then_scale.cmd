# More bits: widened to 24 bits first, then halved.
save @DATA@/f8x2.bmp out.bmp --depth 24 --width 6 --height 5
