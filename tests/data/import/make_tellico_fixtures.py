#!/usr/bin/env python3
"""Writes the Tellico fixtures: books.tc (two covers and one cover whose name climbs out with
../), zip-bomb.tc (a tellico.xml that unpacks to 101 MB). Run from this folder."""
import struct
import zipfile
import zlib


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


XML = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE tellico PUBLIC "-//Robby Stephenson/DTD Tellico V11.0//EN" "http://periapsis.org/tellico/dtd/v11/tellico.dtd">
<tellico xmlns="http://periapsis.org/tellico/" syntaxVersion="11">
 <collection title="My Books" type="2">
  <fields><field name="_default"/></fields>
  <entry id="1">
   <title>The Left Hand of Darkness</title>
   <subtitle>A Novel</subtitle>
   <authors><author>Ursula K. Le Guin</author></authors>
   <editors><editor>Terry Carr</editor></editors>
   <publisher>Ace Books</publisher>
   <edition>First Edition</edition>
   <cr_years><cr_year>1969</cr_year></cr_years>
   <pub_year>1976</pub_year>
   <isbn>0-441-47812-3</isbn>
   <lccn>PZ4.L518 Le</lccn>
   <pages>304</pages>
   <languages><language>English</language><language>French</language></languages>
   <series>Hainish Cycle</series>
   <series_num>4</series_num>
   <genres><genre>Science Fiction</genre></genres>
   <keywords><keyword>Hugo Award</keyword></keywords>
   <rating>5</rating>
   <read>true</read>
   <loaned>true</loaned>
   <comments>Gift from Kim.&lt;br/&gt;Second line.</comments>
   <cover>left-hand.png</cover>
  </entry>
  <entry id="2">
   <title>Der Steppenwolf</title>
   <authors><author>Hermann Hesse</author></authors>
   <translators><translator>Basil Creighton</translator></translators>
   <publisher>Suhrkamp</publisher>
   <pub_year>1974</pub_year>
   <isbn>978-3-518-36675-7</isbn>
   <pages>288</pages>
   <languages><language>German</language></languages>
   <genres><genre>Literature</genre><genre>Classics</genre></genres>
   <rating>3</rating>
   <read>false</read>
   <cover>steppenwolf.png</cover>
  </entry>
  <entry id="3">
   <title>Climbing Out</title>
   <authors><author>Eve Il</author></authors>
   <cover>../../escaped.png</cover>
  </entry>
  <images>
   <image format="PNG" id="left-hand.png" width="4" height="6"/>
   <image format="PNG" id="steppenwolf.png" width="4" height="6"/>
  </images>
  <borrowers>
   <borrower name="Kim Lee" uid="b1">
    <loan uid="l1" entryRef="1" loanDate="2024-03-01" dueDate="2024-04-01"/>
   </borrower>
  </borrowers>
 </collection>
</tellico>
"""

with zipfile.ZipFile("books.tc", "w", zipfile.ZIP_DEFLATED) as tc:
    tc.writestr("tellico.xml", XML)
    tc.writestr("images/left-hand.png", png(4, 6, (200, 30, 30)))
    tc.writestr("images/steppenwolf.png", png(4, 6, (30, 30, 200)))
    tc.writestr("images/../../escaped.png", png(2, 2, (0, 0, 0)))

with zipfile.ZipFile("zip-bomb.tc", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as tc:
    with tc.open("tellico.xml", "w", force_zip64=True) as out:
        block = b" " * (1024 * 1024)
        for _ in range(101):
            out.write(block)
