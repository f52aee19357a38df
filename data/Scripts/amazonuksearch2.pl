#!/usr/bin/perl
# Amazon web service, UK store: the answers have the same form as those of the US store.
use strict;
use warnings;
use FindBin;
do "$FindBin::RealBin/amazonussearch.pl" or die($@ || "amazonussearch.pl: $!\n");
