save @DATA@/grid20x16.bmp out.png --rect 2,3,5,7
