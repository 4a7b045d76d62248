#!/usr/bin/python3
"""PSNR of a reduced picture against its source, plain and with both blurred
by a Gaussian of sigma 1 pixel (what the eye sees of a diffused picture).
Usage: qualite_reduction.py SOURCE RESULTAT -> "psnr psnr_flou" on stdout."""
import sys

import numpy
from PIL import Image


def rvb(chemin):
    image = Image.open(chemin)
    if image.mode in ("RGBA", "LA") or (image.mode == "P" and "transparency" in image.info):
        fond = Image.new("RGBA", image.size, (255, 255, 255, 255))
        image = Image.alpha_composite(fond, image.convert("RGBA"))
    return numpy.asarray(image.convert("RGB"), dtype=numpy.float64)


def flou(a):
    # Separable Gaussian, sigma 1, radius 3, edges repeated.
    x = numpy.arange(-3, 4)
    k = numpy.exp(-x * x / 2.0)
    k /= k.sum()
    for axe in (0, 1):
        p = numpy.pad(a, [(3, 3) if i == axe else (0, 0) for i in range(3)], mode="edge")
        n = a.shape[axe]
        a = sum(k[i] * numpy.take(p, range(i, i + n), axis=axe) for i in range(7))
    return a


def psnr(a, b):
    mse = numpy.mean((a - b) ** 2)
    return 99.0 if mse == 0 else 10 * numpy.log10(255.0 ** 2 / mse)


source, resultat = rvb(sys.argv[1]), rvb(sys.argv[2])
print(f"{psnr(source, resultat):.2f} {psnr(flou(source), flou(resultat)):.2f}")
