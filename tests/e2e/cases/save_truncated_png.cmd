save @DATA@/truncated.png out.bmp
