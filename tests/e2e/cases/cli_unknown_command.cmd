convert a.bmp b.png
