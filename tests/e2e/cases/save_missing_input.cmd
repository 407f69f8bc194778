save @WORK@/none.bmp out.bmp
