# Text to SVG paths with fontTools (SVG loaders of the game draw no <text>).
from fontTools.ttLib import TTFont, TTCollection
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen

FONTS = {
    "latin": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "cjk": "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "thai": None,
}
import glob
thai = sorted(glob.glob("/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf")) or sorted(glob.glob("/usr/share/fonts/truetype/tlwg/Loma*.ttf"))
FONTS["thai"] = thai[0]
_cache = {}

def font(kind):
    if kind not in _cache:
        path = FONTS[kind]
        _cache[kind] = TTCollection(path).fonts[0] if path.endswith(".ttc") else TTFont(path)
    return _cache[kind]

def kind_of(ch):
    o = ord(ch)
    if 0x0E00 <= o <= 0x0E7F: return "thai"
    if o >= 0x2E80: return "cjk"
    return "latin"

def _glyph(kind, ch):
    f = font(kind)
    cmap = f.getBestCmap()
    g = cmap.get(ord(ch))
    if g is None and kind != "cjk":
        return _glyph("cjk", ch)
    return f, g

def measure(text, size):
    w = 0.0
    for ch in text:
        f, g = _glyph(kind_of(ch), ch)
        if g is None: continue
        upm = f["head"].unitsPerEm
        w += f["hmtx"][g][0] * size / upm
    return w

def text_path(text, size, cx, baseline, max_width=None):
    """Path data of `text` centred on cx with its baseline at `baseline` (pixels)."""
    w = measure(text, size)
    if max_width and w > max_width:
        size *= max_width / w
        w = max_width
    x = cx - w / 2
    parts = []
    for ch in text:
        f, g = _glyph(kind_of(ch), ch)
        if g is None: continue
        upm = f["head"].unitsPerEm
        s = size / upm
        gs = f.getGlyphSet()
        pen = SVGPathPen(gs)
        tp = TransformPen(pen, (s, 0, 0, -s, x, baseline))
        gs[g].draw(tp)
        d = pen.getCommands()
        if d: parts.append(d)
        x += f["hmtx"][g][0] * s
    return " ".join(parts)
