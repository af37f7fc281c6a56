#!/usr/bin/env python3
"""Checks the files recorder_output_program wrote, with real parsers.

    check_outputs.py trace|svg|render|csv DIRECTORY

trace:  the JSON parses (strictly) and keeps the trace-event rules; names
        come out as the threads' bytes decode; the counters add up to each
        thread's CPU time.
svg:    the XML parses; nothing external or scripted; a lane per thread,
        busiest first, labelled with its name as the bytes decode.
render: rsvg-convert draws it; the busy threads' lanes are filled more
        than the idle ones' (skipped, exit 77, without rsvg-convert).
csv:    a CSV reader gets the header, every name's exact bytes and rows
        whose CPU times add up, to the nanosecond, to each thread's time.
"""

import csv
import decimal
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

SKIP = 77
SVG = "{http://www.w3.org/2000/svg}"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def load(directory):
    with open(os.path.join(directory, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    for t in manifest["threads"]:
        t["bytes"] = bytes.fromhex(t["name_hex"])
    return manifest


def least_shown(t):
    """The CPU time a thread's lane must show at least: all its work, but
    for one that ended what it used between its last frame and the next,
    which no frame saw (at most one core over that time, give or take the
    time a snapshot takes: frames are timed at their middle)."""
    return t["work_ns"] - (t["unseen_ns"] + 5000000 if t["unseen_ns"] > 0 else 0)


def decoded(name):
    """The name as a UTF-8 decoder reads it: U+FFFD per maximal invalid part."""
    return name.decode("utf-8", errors="replace")


def pictured(text):
    """Control characters as the SVG shows them: their Unicode pictures."""
    return "".join(chr(0x2400 + ord(c)) if ord(c) < 0x20 else "\u2421" if c == "\x7f" else c for c in text)


def check_trace(directory, manifest):
    with open(os.path.join(directory, "trace.json"), "rb") as f:
        raw = f.read()
    try:
        trace = json.loads(raw.decode("utf-8"), strict=True)  # no raw control characters in strings
    except (UnicodeDecodeError, ValueError) as e:
        fail("trace.json is not strict JSON in UTF-8: %s" % e)
    events = trace.get("traceEvents")
    if not isinstance(events, list) or not events:
        fail("no traceEvents list")
    pid = manifest["pid"]
    names = {}
    tracks = {}
    for e in events:
        for key, kind in (("ph", str), ("pid", int), ("tid", int), ("ts", (int, float)), ("name", str)):
            if not isinstance(e.get(key), kind) or isinstance(e.get(key), bool):
                fail("event without a proper %s: %r" % (key, e))
        if e["pid"] != pid:
            fail("event of another pid: %r" % e)
        if e["ts"] < 0:
            fail("negative ts: %r" % e)
        if e["ph"] == "M":
            if e["name"] == "thread_name":
                names[e["tid"]] = e["args"]["name"]
        elif e["ph"] == "C":
            args = e.get("args")
            if not isinstance(args, dict) or len(args) != 1:
                fail("counter without one value: %r" % e)
            value = list(args.values())[0]
            if not isinstance(value, (int, float)) or value < 0:
                fail("counter value not a number >= 0: %r" % e)
            tracks.setdefault(e["name"], []).append((e["ts"], value, e["tid"]))
        else:
            fail("unexpected phase %r" % e["ph"])
    # Timestamps in microseconds from the first frame: the last counter
    # value (0, after the last interval) is at the recording's end.
    end_us = manifest["span_ns"] / 1000
    last = max(ts for points in tracks.values() for ts, _, _ in points)
    if abs(last - end_us) > 0.001:
        fail("last counter at %r us, the recording spans %r us" % (last, end_us))
    for t in manifest["threads"]:
        want = decoded(t["bytes"])
        if names.get(t["tid"]) != want:
            fail("thread %d is named %r in the trace, not %r" % (t["tid"], names.get(t["tid"]), want))
        track = "CPU %s %d" % (want, t["tid"])
        points = tracks.get(track)
        if not points:
            fail("no counter track %r" % track)
        if any(tid != t["tid"] for _, _, tid in points):
            fail("track %r holds another tid" % track)
        if [ts for ts, _, _ in points] != sorted(ts for ts, _, _ in points):
            fail("track %r goes back in time" % track)
        if points[-1][1] != 0:
            fail("track %r does not end at 0" % track)
        # Percent of one core over each step: the thread's CPU, to the
        # rounding of one decimal per interval.
        cpu_us = sum(v / 100 * (b[0] - a[0]) for a, b in zip(points, points[1:]) for v in [a[1]])
        slack_us = 0.0005 * sum(b[0] - a[0] for a, b in zip(points, points[1:])) + 1
        if abs(cpu_us * 1000 - t["last_cpu_ns"]) > slack_us * 1000:
            fail("track %r adds up to %.0f ns, the thread used %d" % (track, cpu_us * 1000, t["last_cpu_ns"]))
        if cpu_us * 1000 < least_shown(t) - slack_us * 1000:
            fail("track %r shows less than the %d ns of work" % (track, t["work_ns"]))
        if t["ends_early"] and points[-1][0] >= end_us:
            fail("track %r of a thread that ended goes on to the end" % track)
    if "CPU process" not in tracks:
        fail("no process track")
    print("trace: %d events, %d tracks" % (len(events), len(tracks)))


def texts(element):
    return ["".join(e.itertext()) for e in element.iter(SVG + "text")]


def check_svg(directory, manifest):
    path = os.path.join(directory, "chart.svg")
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        fail("chart.svg is not XML: %s" % e)
    if root.tag != SVG + "svg":
        fail("the root is %r" % root.tag)
    for e in root.iter():
        if e.tag in (SVG + "script", SVG + "image", SVG + "foreignObject", SVG + "use"):
            fail("a %s element" % e.tag)
        for key, value in e.attrib.items():
            if key.endswith("href") or key.startswith("on") or "url(" in value:
                fail("an external reference or script: %s=%r" % (key, value))
    lanes = [g for g in root.iter(SVG + "g") if g.find(SVG + "title") is not None]
    labels = [texts(g)[0] for g in lanes]
    for t in manifest["threads"]:
        want = pictured(decoded(t["bytes"]))
        if want not in labels:
            fail("no lane labelled %r (labels: %r)" % (want, labels))
        lane = lanes[labels.index(want)]
        if str(t["tid"]) not in texts(lane):
            fail("lane %r without its tid" % want)
    # Busiest first: the 120 ms spinner before the 40 ms one before the idle.
    order = [labels.index(n) for n in ("spin-120ms", "spin-40ms", "a,b;c")]
    if order != sorted(order):
        fail("lanes not busiest first: %r" % labels)
    axis = [s for s in texts(root) if s.endswith(" s")]
    if len(axis) < 2 or axis[0] != "0 s":
        fail("no time axis in seconds: %r" % axis)
    print("svg: %d lanes" % len(lanes))


def png_pixels(data):
    """Width, height and rows of RGB(A) tuples of a non-interlaced 8-bit PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG")
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                fail("unexpected PNG format")
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def check_render(directory, manifest):
    tool = shutil.which("rsvg-convert")
    if tool is None:
        print("skipped: no rsvg-convert (Debian: librsvg2-bin)")
        sys.exit(SKIP)
    root = ET.parse(os.path.join(directory, "chart.svg")).getroot()
    with tempfile.TemporaryDirectory() as scratch:
        png = os.path.join(scratch, "chart.png")
        subprocess.run([tool, "--format=png", "-o", png, os.path.join(directory, "chart.svg")], check=True)
        with open(png, "rb") as f:
            width, height, rows = png_pixels(f.read())
    if (width, height) != (round(float(root.get("width"))), round(float(root.get("height")))):
        fail("rendered %dx%d, the SVG says %sx%s" % (width, height, root.get("width"), root.get("height")))
    # Each lane's fill: the pixels of its colour in its band of rows.
    lanes = [g for g in root.iter(SVG + "g") if g.find(SVG + "title") is not None]
    filled = {}
    for g in lanes:
        label = texts(g)[0]
        band = g.find(SVG + "line")
        path = g.find(SVG + "path")
        if path is None:
            filled[label] = 0
            continue
        colour = tuple(int(path.get("fill")[i:i + 2], 16) for i in (1, 3, 5))
        base = float(band.get("y1"))
        left = int(float(band.get("x1")))
        filled[label] = sum(1 for y in range(int(base) - 17, int(base)) for x in range(left, width)
                            if rows[y][x] == colour)
    busy, less, idle = filled["spin-120ms"], filled["spin-40ms"], filled["a,b;c"]
    if not busy > less > idle:
        fail("filled pixels: spin-120ms %d, spin-40ms %d, idle %d" % (busy, less, idle))
    print("render: %dx%d, filled pixels %d > %d > %d" % (width, height, busy, less, idle))


def check_csv(directory, manifest):
    with open(os.path.join(directory, "table.csv"), "rb") as f:
        raw = f.read()
    # The names' own bytes: kept whole through the reader, whatever they are.
    text = raw.decode("utf-8", errors="surrogateescape")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if rows[0] != ["time_s", "tid", "name", "cpu_s", "share"]:
        fail("header %r" % rows[0])
    if not raw.endswith(b"\r\n") or b"\r\n" not in raw.split(b"\n", 1)[0] + b"\n":
        fail("lines do not end with CRLF")
    # By tid: a thread's first rows may carry the name it started with,
    # before it named itself; its last row has its name.
    sums, names, times = {}, {}, []
    for row in rows[1:]:
        if len(row) != 5:
            fail("row of %d fields: %r" % (len(row), row))
        time_s, tid, name, cpu_s, share = row
        times.append(decimal.Decimal(time_s))
        sums[int(tid)] = sums.get(int(tid), 0) + int(decimal.Decimal(cpu_s) * 1000000000)
        names[int(tid)] = name.encode("utf-8", errors="surrogateescape")
        if decimal.Decimal(share) < 0:
            fail("negative share %r" % row)
    if times != sorted(times):
        fail("rows not in time order")
    for t in manifest["threads"]:
        got = sums.get(t["tid"])
        if got is None:
            fail("no rows for %r (%d)" % (t["bytes"], t["tid"]))
        if names[t["tid"]] != t["bytes"]:
            fail("the last row of %d names it %r, not %r" % (t["tid"], names[t["tid"]], t["bytes"]))
        if got != t["last_cpu_ns"]:
            fail("rows of %r add up to %d ns, its last frame says %d" % (t["bytes"], got, t["last_cpu_ns"]))
        if got < least_shown(t):
            fail("rows of %r show less than its %d ns of work" % (t["bytes"], t["work_ns"]))
    print("csv: %d rows" % (len(rows) - 1))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    what, directory = sys.argv[1], sys.argv[2]
    manifest = load(directory)
    {"trace": check_trace, "svg": check_svg, "render": check_render, "csv": check_csv}[what](directory, manifest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
