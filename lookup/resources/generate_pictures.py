#!/usr/bin/env python3
"""Draws the window's three pictures (logo, close, minimise) as SVG files beside this script.

Run it again after changing a drawing; the SVG files are committed and built into the program through
kestcnpj.qrc.
"""
from pathlib import Path

HERE = Path(__file__).resolve().parent

# The top bar is grey (182, 178, 178); the pictures are white strokes on darker rounded squares so they
# read well on it.
DRAWINGS = {
    # A magnifying glass over a register card: the product's lookup.
    "logo.svg": (32, """
  <rect x="1" y="1" width="30" height="30" rx="6" fill="#1f4e79"/>
  <rect x="5" y="7" width="15" height="18" rx="2" fill="#ffffff"/>
  <rect x="8" y="11" width="9" height="2" fill="#1f4e79"/>
  <rect x="8" y="15" width="7" height="2" fill="#1f4e79"/>
  <rect x="8" y="19" width="8" height="2" fill="#1f4e79"/>
  <circle cx="21" cy="19" r="5.5" fill="none" stroke="#f2b705" stroke-width="2.5"/>
  <line x1="25" y1="23" x2="29" y2="27" stroke="#f2b705" stroke-width="3" stroke-linecap="round"/>"""),
    "fechar.svg": (42, """
  <rect x="3" y="3" width="36" height="36" rx="7" fill="#c0392b"/>
  <line x1="14" y1="14" x2="28" y2="28" stroke="#ffffff" stroke-width="4" stroke-linecap="round"/>
  <line x1="28" y1="14" x2="14" y2="28" stroke="#ffffff" stroke-width="4" stroke-linecap="round"/>"""),
    "minimizar.svg": (42, """
  <rect x="3" y="3" width="36" height="36" rx="7" fill="#706c6c"/>
  <line x1="13" y1="28" x2="29" y2="28" stroke="#ffffff" stroke-width="4" stroke-linecap="round"/>"""),
}

for name, (side, body) in DRAWINGS.items():
    (HERE / name).write_text(
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{side}" height="{side}" '
        f'viewBox="0 0 {side} {side}">{body}\n</svg>\n', encoding="utf-8")
