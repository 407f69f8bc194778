# A top-down picture is outside the image model: refused, not misread.
save @DATA@/topdown24.bmp out.bmp
