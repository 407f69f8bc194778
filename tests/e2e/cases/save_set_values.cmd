# Values written as Lingo literals: integer, symbol, point, list.
save @DATA@/f24.bmp out.png --set zelPNGCompressRate=9 --set zelPNGInterlace=#TRUE --set "zelICOTranPoint=point(5, 7)" --set "zelICOTranMaskRGB=[255, 0, 0]"
