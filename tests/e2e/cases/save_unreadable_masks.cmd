# Colour masks that overlap cannot be decoded: unreadable input, named, exit 2.
save @DATA@/badmasks16.bmp out.bmp
