# a screen depth that no display has
run - --screen-depth 12
