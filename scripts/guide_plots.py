#!/usr/bin/python3
"""Draws the three example plots of the user guide: a linear plot with two crossing curves, a
log-log plot and a plot of symbols. Fixed sizes, data and font, so a second run writes the same
bytes. Usage: guide_plots.py FOLDER"""

import math
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 400, 300
LEFT, RIGHT, TOP, BOTTOM = 50, 380, 15, 270
FONT = ImageFont.load_default()
BLACK, RED, BLUE, GREEN = (0, 0, 0), (220, 0, 0), (0, 0, 230), (0, 150, 0)


class Axes:
    """Maps graph coordinates onto the plot area; each axis linear or logarithmic."""

    def __init__(self, xrange, yrange, xlog=False, ylog=False):
        self.xrange, self.yrange, self.xlog, self.ylog = xrange, yrange, xlog, ylog

    @staticmethod
    def _fraction(v, lo, hi, log):
        if log:
            return (math.log10(v) - math.log10(lo)) / (math.log10(hi) - math.log10(lo))
        return (v - lo) / (hi - lo)

    def px(self, x, y):
        fx = self._fraction(x, *self.xrange, self.xlog)
        fy = self._fraction(y, *self.yrange, self.ylog)
        return (round(LEFT + fx * (RIGHT - LEFT)), round(BOTTOM - fy * (BOTTOM - TOP)))


def frame(axes, xticks, yticks):
    image = Image.new("RGB", (WIDTH, HEIGHT), (255, 255, 255))
    draw = ImageDraw.Draw(image)
    draw.rectangle((LEFT, TOP, RIGHT, BOTTOM), outline=BLACK)
    for x in xticks:
        px, _ = axes.px(x, axes.yrange[0])
        draw.line((px, BOTTOM, px, BOTTOM + 5), fill=BLACK)
        label = f"{x:g}"
        draw.text((px - 3 * len(label), BOTTOM + 8), label, fill=BLACK, font=FONT)
    for y in yticks:
        _, py = axes.px(axes.xrange[0], y)
        draw.line((LEFT - 5, py, LEFT, py), fill=BLACK)
        label = f"{y:g}"
        draw.text((LEFT - 8 - 6 * len(label), py - 5), label, fill=BLACK, font=FONT)
    return image, draw


def curve(draw, axes, f, x0, x1, colour, steps=200):
    points = [axes.px(x0 + (x1 - x0) * i / steps, f(x0 + (x1 - x0) * i / steps)) for i in range(steps + 1)]
    draw.line(points, fill=colour, width=2)


def linear(folder):
    axes = Axes((0, 10), (0, 100))
    image, draw = frame(axes, range(0, 11, 2), range(0, 101, 20))
    curve(draw, axes, lambda x: x * x, 0, 10, RED)
    curve(draw, axes, lambda x: 90 - 6 * x, 0, 10, BLUE)
    image.save(f"{folder}/linear.png")


def logarithmic(folder):
    axes = Axes((1, 100), (1, 10000), xlog=True, ylog=True)
    image, draw = frame(axes, (1, 10, 100), (1, 10, 100, 1000, 10000))
    curve(draw, axes, lambda x: x * x, 1, 100, GREEN)
    image.save(f"{folder}/logarithmic.png")


SYMBOL_DATA = [(1, 8), (2, 14), (3, 19), (4, 27), (5, 30), (6, 36), (7, 41), (8, 44), (9, 47)]


def symbols(folder):
    axes = Axes((0, 10), (0, 50))
    image, draw = frame(axes, range(0, 11, 2), range(0, 51, 10))
    for x, y in SYMBOL_DATA:
        px, py = axes.px(x, y)
        draw.rectangle((px - 4, py - 4, px + 4, py + 4), outline=BLUE, width=2)
    image.save(f"{folder}/symbols.png")


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    linear(out)
    logarithmic(out)
    symbols(out)
