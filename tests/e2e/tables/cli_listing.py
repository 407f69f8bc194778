"""--list-formats and --list-properties: what the module itself writes and
takes, found by asking it."""
from run_table import Case


def format_rows(expected):
    """FORMAT and EXTENSIONS columns as expected; every depth written."""
    def check(ctx):
        lines = ctx.stdout.decode().splitlines()
        rows = {}
        for line in lines[1:]:
            parts = line.split("  ")
            parts = [p.strip() for p in parts if p.strip()]
            if len(parts) == 3:
                rows[parts[0]] = (parts[1], [d.split(">")[0] for d in parts[2].split()])
        got = {k: v[0] for k, v in rows.items()}
        if got != expected:
            raise AssertionError(f"formats {got}, expected {expected}")
        for k, (_, depths) in rows.items():
            if depths != ["1", "4", "8", "16", "24", "32"]:
                raise AssertionError(f"{k}: depths {depths}")
    return check


FORMATS = {"zelBMP": "bmp dib rle", "zelPNG": "png", "zelJPG": "jif jpe jpg", "zelPNM": "pbm pgm pnm ppm",
           "zelPCX": "pcc pcx", "zelCUR": "cur", "zelICO": "ico", "tga": "tga", "tif": "tif"}

CASES = [
    Case("formats", "--list-formats", binary_stdout=True, check=format_rows(FORMATS)),
    Case("formats_from_save", "save --list-formats", binary_stdout=True, check=format_rows(FORMATS)),
    # Columns: property, type, default, accepted values.
    Case("properties", "--list-properties", stdout=[
        "PROPERTY                     TYPE     DEFAULT           ACCEPTS",
        "zellasterrorcode             integer  0                 read-only",
        "zellasterrorcodestring       string   \"No error\"        read-only",
        "zelimageexporterversion      string   \"1.02\"            read-only",
        "zelUseWinPalette             boolean  #FALSE            #TRUE, #FALSE",
        "zelKeepSameCount             boolean  #FALSE            #TRUE, #FALSE",
        "zelScalingMethod             symbol   #zelBilinear      #zelBilinear, #zelAreaAverage",
        "zelDither                    boolean  #FALSE            #TRUE, #FALSE",
        "zelThreads                   integer  0                 0 to 8",
        "zelMaxPixels                 integer  2147483647        1 or more",
        "zelMaxMemory                 integer  2048              1 or more",
        "zelBMPIndexedCompression     symbol   #zelUncompressed  #zelUncompressed, #zelRLE",
        "zelJPGCompressRate           integer  75                0 to 100",
        "zelJPGUseGrayScale           boolean  #FALSE            #TRUE, #FALSE",
        "zelPNGCompressRate           integer  7                 0 to 9",
        "zelPNGInterlace              boolean  #FALSE            #TRUE, #FALSE",
        "zelTGACompression            symbol   #zelUncompressed  #zelUncompressed, #zelRLE",
        "zelTGASwapX                  boolean  #FALSE            #TRUE, #FALSE",
        "zelTGASwapY                  boolean  #FALSE            #TRUE, #FALSE",
        "zelICOWin31Strict            boolean  #FALSE            #TRUE, #FALSE",
        "zelICOGenerateTranMask       symbol   #zelICONoMask     #zelICOPoint, #zelICOColor, #zelICONoMask",
        "zelICOTranPoint              point    point(0, 0)       any point; a coordinate above 255 is kept as 255",
        "zelICOTranMaskIndex          integer  0                 up to 255 (below -1 kept as -1)",
        "zelICOTranMaskRGB            list     [0, 0, 0]         a list of 3 or more integers, each 0 to 255",
        "zelICOGenerateXorMask        symbol   #zelICONoMask     #zelICOPoint, #zelICOColor, #zelICONoMask",
        "zelICOXorPoint               point    point(0, 0)       any point; a coordinate above 255 is kept as 255",
        "zelICOXorMaskIndex           integer  0                 up to 255 (below -1 kept as -1)",
        "zelICOXorMaskRGB             list     [0, 0, 0]         a list of 3 or more integers, each 0 to 255",
        "zelICOSizes                  list     []                a list of 0 or more integers, each 16 to 256",
        "zelCURHotspot                point    point(0, 0)       any point; a coordinate above 255 is kept as 255",
        "zelPNMUseBinVersion          boolean  #TRUE             #TRUE, #FALSE",
        "zelTIFFIndexedCompression    symbol   #zelUncompressed  #zelUncompressed, #zelDEFLATE, #zelPackBits, #zelThunder, #zelNEXT",
        "zelTIFFMonoCompression       symbol   #zelUncompressed  #zelUncompressed, #zelDEFLATE, #zelPackBits, #zelThunder, #zelNEXT",
        "zelTIFFTrueColorCompression  symbol   #zelUncompressed  #zelUncompressed, #zelDEFLATE, #zelPackBits, #zelJPEG, #zelThunder, #zelNEXT",
        "zelTIFFJpegCompressRate      integer  75                0 to 100",
        "zelTIFFDeflateCompressRate   integer  7                 0 to 9",
    ]),
    Case("no_module", "--list-formats --module @WORK@/none.so", exit=2,
         stderr=["zelexport: cannot load module @WORK@/none.so: ..."]),
]
