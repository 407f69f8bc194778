# The 6 x 5 picture is 30 pixels: over a limit of 29 it is refused before it is read.
save @DATA@/f24.png out.bmp --max-pixels 29
