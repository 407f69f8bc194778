# The script read from standard input is named "-" in messages.
run - --member 1:1=@DATA@/f24.bmp
