#!/usr/bin/env python3
"""Writes the seed corpora under tests/fuzz/corpus/ (run once; the seeds are committed)."""
import os, struct

HERE = os.path.dirname(os.path.abspath(__file__))
EX = os.path.join(HERE, "..", "..", "examples", "station")

def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("cp866"))

def ex(name):
    with open(os.path.join(EX, name), "rb") as f:
        return f.read()

# Configuration.
put("fuzz_config", "example", ex("VESNOKAT.CFG"))
put("fuzz_config", "six-lines", "COM1\r\nUA3TST\r\nИван\r\nМосква\r\nC:\\LOG\r\nC:\\SAVE\r\n")
put("fuzz_config", "long-lines", "COM2\r\nUA3TSTUA3TSTUA\r\n" + "Я" * 40 + "\r\n" + "x" * 200 + "\n\n\n\n\n\n\n599")
put("fuzz_config", "lf-only-no-end", "COM3\nRA1ABC\nPetr\nSPb\nlog\nsave\n+20\nUA9XYZ\nPetr\nOmsk\n599")

# Keyboard scripts.
put("fuzz_keyscript", "tokens", "Enter @100 F1 +50 Esc 'text' S-F4 C-F5 A-F10 A-X C-C x1A +999 Quote Bksp")
put("fuzz_keyscript", "cyrillic", "@0 'ПРИЕМ привет' Tab Home End PgUp PgDn F11 F12 S-F12")

# Line waveforms: start element, five data elements, stop, at 22 ms an element.
LTRS = {"A": 3, "B": 25, "C": 14, "D": 9, "E": 1, "F": 13, "G": 26, "H": 20, "I": 6, "J": 11, "K": 15,
        "L": 18, "M": 28, "N": 12, "O": 24, "P": 22, "Q": 23, "R": 10, "S": 5, "T": 16, "U": 7, "V": 30,
        "W": 19, "X": 29, "Y": 21, "Z": 17, " ": 4, "\r": 8, "\n": 2}
FIGS = {"3": 1, "5": 16, "1": 23, "0": 22, "9": 24}

def elements(text):
    out, figs = [], False
    for ch in text:
        if ch in FIGS:
            codes = ([27] if not figs else []) + [FIGS[ch]]
            figs = True
        else:
            codes = ([31] if figs else []) + [LTRS[ch]]
            figs = False
        for c in codes:
            out += [0] + [(c >> i) & 1 for i in range(5)] + [1, 1]
    return out

def runs(levels):
    r = []
    for lv in levels:
        if r and r[-1][0] == lv:
            r[-1][1] += 1
        else:
            r.append([lv, 1])
    return r

text = "RYRY DE UA3TST UA3TST K\r\n"
rs = runs([1, 1] + elements(text))
wave, t = "", 0.0
for lv, n in rs:
    wave += "%g %d\n" % (t, lv)
    t += 22 * n
put("fuzz_wave", "de-ua3tst", "0 1\n" + wave[len("0 1\n"):] if wave.startswith("0 1\n") else wave)
put("fuzz_wave", "space", "0 0\n")
put("fuzz_wave", "idle-then-glitch", "100 0\n100.5 1\n3000 0\n3011 1\n")
line = bytes([0]) + bytes(min(22 * n, 256) - 1 for lv, n in rs if True)[1:]
put("fuzz_line", "de-ua3tst", line)
put("fuzz_line", "de-ua3tst-cyrillic", bytes([1]) + line[1:])

# Sessions: a pace byte, then key bytes (0 and a scan code for an extended key).
def ext(code):
    return bytes([0, code])
F = lambda n: ext(0x3A + n)
put("fuzz_session", "help", bytes([40]) + F(1) + b" " + F(12))
put("fuzz_session", "edit-call", bytes([20]) + F(6) + b"ua3abc\r" + ext(0x51) + ext(0x49))
put("fuzz_session", "log-entry", bytes([60]) + ext(0x85) + b" 14\r599\rR6\rtest\r" + ext(0x57))
put("fuzz_session", "speed-tone", bytes([20]) + F(2) + F(3) + ext(0x53 + 2) + ext(0x53 + 3) + F(4) + F(5))
put("fuzz_session", "calls", bytes([100]) + ext(0x47) + ext(0x4F) + ext(0x67 + 4))
put("fuzz_session", "keyboard-tx", bytes([30]) + ext(0x67 + 8) + b"cq cq de ua3tst \r")
put("fuzz_session", "alt-x", bytes([30]) + ext(0x2D) + b"n" + ext(0x2D) + b"y")

# Message files and the Alt-F10 file: a selector byte, then the file.
names = ["cq.msg", "qrz.msg", "my_name.msg", "eqp.msg", "konec.msg", "rpt.msg",
         "f5.msg", "f6.msg", "f7.msg", "f8.msg", "f9.msg"]
for i, n in enumerate(names):
    put("fuzz_msgfile", n, bytes([i]) + ex(n))
put("fuzz_msgfile", "altf10-long", bytes([11]) + b"RYRY THE QUICK BROWN FOX 0123456789\r\n" * 140)
put("fuzz_msgfile", "cq-esc-eof", bytes([0x30]) + b"CQ CQ\r\nDE\x1aHIDDEN\x00")

# Log files: 157-byte records, the number low byte first, LF stored as CR LF.
def rec(num, call, name="Ivan", qth="Moskva"):
    def f(s, w):
        b = s.encode("cp866")[: w - 1]
        return b + b"\0" * (w - len(b))
    r = (f(call, 9) + f("14", 5) + f(" 01-04-2001", 12) + f(" 12:00", 8) + f("599", 5) + f("579", 5) +
         f(name, 10) + f(qth, 13) + f(" RT", 6) + f("R6", 17) + f("info", 65) + struct.pack("<h", num))
    assert len(r) == 157
    return r.replace(b"\n", b"\r\n")
put("fuzz_logfile", "empty", b"")
put("fuzz_logfile", "three", rec(9, "UA3ABC") + rec(10, "UA3TST") + rec(11, "RA1ABC"))
put("fuzz_logfile", "truncated", rec(1, "UA3ABC") + rec(2, "UA3TST")[:100])
put("fuzz_logfile", "eof-mark", rec(24, "UA3ABC") + b"\x1a" + rec(25, "UA3TST"))
put("fuzz_logfile", "long", b"".join(rec(n, "UA%dXX" % n) for n in range(1, 60) if n not in (13, 26)))
for f in os.listdir(os.path.join(HERE, "corpus", "fuzz_logfile")):
    put("fuzz_logtool", f, open(os.path.join(HERE, "corpus", "fuzz_logfile", f), "rb").read())

# Far stations (--rx): a settings byte, then one text a line.
put("fuzz_rx", "de-ua3tst", bytes([6]) + "RYRY DE UA3TST UA3TST K\r\n".encode())
put("fuzz_rx", "two-texts", bytes([0x18 | 0x40]) + "CQ CQ DE RA1ABC\n@30000:{31}{27}599 {0}ПРИВЕТ DE UA3TST".encode())
