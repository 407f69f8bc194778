"""Usage of the command line: one line and a hint for a mistake, help where
people look for it, and no file written when the command is refused."""
import os

from run_table import Case

HINT = "Run 'zelexport save --help' for the options."


def nothing_written(ctx):
    left = [f for f in os.listdir(ctx.work)]
    if left:
        raise AssertionError(f"files written: {left}")


def refused(name, args, message, hint=HINT, exit=2):
    return Case(name, args, exit=exit, stderr=[message, hint], check=nothing_written)


CASES = [
    refused("no_command", "", "zelexport: no command", "Run 'zelexport --help' for the options."),
    refused("unknown_command", "convert a.bmp b.png", "zelexport: unknown command convert",
            "Run 'zelexport --help' for the options."),
    refused("unknown_option", "save @DATA@/f24.bmp out.png --bogus 3", "zelexport: unknown option --bogus"),
    refused("option_without_value", "save @DATA@/f24.bmp out.png --depth", "zelexport: --depth: 1 required N missing"),
    refused("depth_not_a_number", "save @DATA@/f24.bmp out.png --depth=eight",
            "zelexport: --depth needs an integer, not eight"),
    refused("no_output", "save @DATA@/f24.bmp", "zelexport: save needs INPUT and OUTPUT"),
    refused("several_inputs_without_folder", "save @DATA@/f24.bmp @DATA@/f8.bmp out.png",
            "zelexport: several inputs need --out-dir DIR"),
    refused("stdout_needs_format", "save @DATA@/f24.bmp -",
            "zelexport: writing to standard output needs --format (a symbol such as zelPNG, or png)"),
    refused("rect_reversed", "save @DATA@/f24.bmp out.png --rect 4,0,1,3",
            "zelexport: --rect 4,0,1,3: right must be greater than left and bottom greater than top "
            "(both edges are included; --crop WIDTHxHEIGHT+X+Y takes any size)"),
    refused("rect_zero_width", "save @DATA@/f24.bmp out.png --rect 2,0,2,3",
            "zelexport: --rect 2,0,2,3: right must be greater than left and bottom greater than top "
            "(both edges are included; --crop WIDTHxHEIGHT+X+Y takes any size)"),
    refused("rect_not_four_numbers", "save @DATA@/f24.bmp out.png --rect 1,2,3",
            "zelexport: --rect 1,2,3: expected LEFT,TOP,RIGHT,BOTTOM (four integers)"),
    refused("crop_outside", "save @DATA@/f24.bmp out.png --crop 2x2+6+0",
            "zelexport: --crop 2x2+6+0: the rectangle lies outside the 6 x 5 picture"),
    refused("crop_column_inside", "save @DATA@/f24.bmp out.png --crop 1x5+2+0",
            "zelexport: --crop 1x5+2+0: a part one pixel wide or high can be cut only at the picture's edge"),
    refused("crop_bad", "save @DATA@/f24.bmp out.png --crop 0x3+1+1",
            "zelexport: --crop 0x3+1+1: expected WIDTHxHEIGHT+X+Y (sizes of at least 1)"),
    refused("crop_and_rect", "save @DATA@/f24.bmp out.png --crop 2x2 --rect 0,0,3,3",
            "zelexport: --crop and --rect both choose a part: give one"),
    refused("resize_bad", "save @DATA@/f24.bmp out.png --resize 10x!",
            "zelexport: --resize 10x!: expected WIDTHx, xHEIGHT, WIDTHxHEIGHT or WIDTHxHEIGHT! (sizes from 1 to 1000000)"),
    refused("resize_too_large", "save @DATA@/f24.bmp out.png --resize 1000001x",
            "zelexport: --resize 1000001x: expected WIDTHx, xHEIGHT, WIDTHxHEIGHT or WIDTHxHEIGHT! (sizes from 1 to 1000000)"),
    refused("resize_and_width", "save @DATA@/f24.bmp out.png --resize 10x --width 4",
            "zelexport: --resize replaces --width and --height: give one or the other"),
    refused("set_without_value", "save @DATA@/f24.bmp out.png --set zelPNGInterlace",
            "zelexport: --set needs PROPERTY=VALUE, not zelPNGInterlace"),
    refused("set_not_lingo", "save @DATA@/f24.bmp out.png --set zelPNGCompressRate=nine",
            "zelexport: --set zelPNGCompressRate: not a Lingo value: nine"),
    # An unknown property is not a bad value.
    refused("set_unknown_property", "save @DATA@/f24.bmp out.png --set zelPNGCompresRate=9",
            "zelexport: --set zelPNGCompresRate=9: the module has no property zelPNGCompresRate "
            "(zelexport --list-properties lists them)"),
    refused("max_pixels_bad", "save @DATA@/f24.bmp out.png --max-pixels=lots",
            "zelexport: --max-pixels needs a number of at least 1, not lots"),
    refused("jobs_bad", "save @DATA@/f24.bmp --out-dir d -j -2", "zelexport: --jobs needs a number of at least 1"),
    # The clipboard of this host ends with the process: saying so beats
    # writing nothing with exit 0.
    Case("clipboard_option_here", "save @DATA@/f24.bmp --to-clipboard", exit=2,
         stderr=["zelexport: --to-clipboard: on this system the clipboard lives only inside zelexport and "
                 "would be gone when it ends; nothing was saved (Lingo scripts reach it with zelexport run)"],
         check=nothing_written),
    refused("clipboard_with_output", "save @DATA@/f24.bmp out.png --to-clipboard",
            "zelexport: --to-clipboard takes INPUT and no OUTPUT"),
    refused("run_unknown_option", "run - --bogus", "zelexport: unknown option --bogus",
            "Run 'zelexport run --help' for the options."),
    refused("help_unknown_topic", "help convert", "zelexport: no help on convert (save or run)",
            "Run 'zelexport --help' for the options."),
    Case("unknown_format_symbol", "save @DATA@/f24.bmp out.png --format zelGIF", exit=1,
         stderr=["zelexport: error 10: Unknown file format (zelGIF is none; see zelexport --list-formats)"],
         check=nothing_written),
    # Help where people look for it, on standard output.
    Case("help_save", "help save", stdout=["usage: zelexport save INPUT OUTPUT [OPTIONS]", "..."]),
    Case("save_help", "save --help", stdout=["usage: zelexport save INPUT OUTPUT [OPTIONS]", "..."]),
    Case("save_help_short", "save -h", stdout=["usage: zelexport save INPUT OUTPUT [OPTIONS]", "..."]),
    Case("help_run", "help run", stdout=["usage: zelexport run SCRIPT|- [OPTIONS]", "..."]),
    Case("run_help", "run --help", stdout=["usage: zelexport run SCRIPT|- [OPTIONS]", "..."]),
    Case("help", "help", stdout=["usage: zelexport save INPUT OUTPUT [OPTIONS]            one picture into one file", "..."]),
]
