# Fewer bits: halved at 24 bits first, then reduced to 8.
save @DATA@/f24x2.bmp out.bmp --width 6 --height 5 --depth 8
