#!/usr/bin/python3
"""Writes the programs of the Lingo fuzz target's seed corpus into
corpus_lingo/ (beside the single expressions already there): the end-to-end
scripts that name no path (the target skips those), without their comments,
and a few programs of its own that reach the host's built-ins, deep lists
and every kind of save."""
import glob
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "..", "e2e", "cases")
OUT = os.path.join(HERE, "corpus_lingo")
LONGEST = 2048  # scripts/fuzz's -max_len for this target

OWN = {
    "program_lists": """a = []
a = [a]
a = [a, 1]
b = [a, [a, "x"], #s, point(1, 2), rect(0, 0, 3, 4), VOID]
put b
set c to [b, b]
put c
""",
    "program_builtins": """x = new(xtra "ZELIMAGEEXPORT")
put ZelSaveCastMemberFromIndex(x, 1, 1, "a.bmp")
h = hostGlobalDIB("a.bmp")
k = hostGlobalDIB("a.bmp", 100)
put ZelSaveFileFromExternal(x, #zelHDIB, k, "k.bmp")
put ZelSaveFileFromExternal(x, #zelHDIB, h, "b.png", 40, 30, 8)
p = hostPointerDIB("a.bmp")
put ZelSaveFileFromExternal(x, #zelPDIB, p, "p.tga", 0, 0, 16)
hostClipboardImage("b.png")
put ZelSaveFileFromExternal(x, #zelCLIPBOARD, 0, "c.tif")
put hostClipboardSave("d.bmp")
g = hostGraphicsContext("a.bmp", #dc)
put ZelSaveFileFromExternal(x, #zelGC, g, "e.pcx", 0, 0, 0, #zelDefault, rect(1, 1, 5, 5))
hostClipboardText("none")
put ZelGetProp(x, #zellasterrorcodestring)
""",
    "program_saves": """x = new(xtra "ZELIMAGEEXPORT")
put ZelSetProp(x, #zelThreads, 3)
put ZelSetProp(x, #zelScalingMethod, #zelAreaAverage)
put ZelSetProp(x, #zelDither, #TRUE)
put ZelSaveStage(x, "s.jpg", 64, 48, 24, #zelJPG, rect(0, 0, 10, 10))
put ZelSaveCastMemberFromIndex(x, 1, 2, "g.ppm", 20, 14, 1)
put ZelSaveCastMemberFromName(x, "photo", "n.png", 0, 0, 32, #zelPNG, rect(2, 2, 8, 8))
put ZelSetProp(x, #zelICOSizes, [16, 32])
put ZelSetProp(x, #zelICOGenerateTranMask, #zelICOPoint)
put ZelSaveCastMemberFromIndex(x, 1, 1, "i.ico")
put ZelSaveCastMemberFromIndex(x, 1, 3, "t.bmp")
put ZelSaveImageDlg(x, "Save", "", [#zelPNG, #zelBMP])
put ZelGetProp(x, #zellasterrorcode)
""",
}

for name, text in OWN.items():
    with open(os.path.join(OUT, name), "w") as f:
        f.write(text)
for path in sorted(glob.glob(os.path.join(CASES, "*.lingo"))):
    with open(path, encoding="utf-8") as f:
        lines = [l for l in f.read().lstrip("\ufeff").splitlines() if not l.lstrip().startswith("--")]
    text = "\n".join(lines) + "\n"
    if "/" in text or "\\" in text or len(text.encode()) > LONGEST:
        continue
    name = "program_e2e_" + os.path.splitext(os.path.basename(path))[0]
    with open(os.path.join(OUT, name), "w") as f:
        f.write(text)
