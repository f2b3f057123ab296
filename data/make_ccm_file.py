#!/usr/bin/env python3
"""Writes the colour-matching command file driver/ZWCCM050.BIN of the package
(run by hand after a change; the file is kept beside the other data).

The file is a row of 256-byte records; record n is the colour matching that
the number n of a model's [COLORMATCHING_FILE] names (0 Natural, 1 Vivid,
2 Light, 3 DigitalCamera, 4 sRGB, 5 the CL4100's own vivid one). A record
is its length byte L and L bytes of command data for the colour-transform
library:

  byte 0  'M', the kind of command: a colour matching
  byte 1  1, its version
  byte 2  the chroma of the colours in percent of the standard matching's
  byte 3  the tone curve's exponent in hundredths: each of red, green and
          blue v becomes v ** (exponent / 100); 100 keeps the tones, more
          deepens them, less lightens them

The property sheet puts the records of the chosen colour-matching mode into
the job's settings, and the colour-transform library builds the job's
transforms from them.
"""
import sys

# (chroma %, tone exponent / 100) of each record.
MATCHINGS = [
    (110, 100),  # 0 Natural: the standard colours, a little fuller
    (140, 100),  # 1 Vivid: strong colours for charts and slides
    (105, 80),   # 2 Light: lighter tones, for bright paper output
    (120, 90),   # 3 DigitalCamera: fuller colours, shadows opened
    (100, 100),  # 4 sRGB: the colours as the document gives them
    (150, 105),  # 5 the CL4100's vivid matching: stronger still
]

RECORD = 256


def record(chroma, exponent):
    data = bytes([ord('M'), 1, chroma, exponent])
    return (bytes([len(data)]) + data).ljust(RECORD, b'\0')


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_ccm_file.py OUTPUT')
    with open(sys.argv[1], 'wb') as out:
        for chroma, exponent in MATCHINGS:
            out.write(record(chroma, exponent))


if __name__ == '__main__':
    main()
