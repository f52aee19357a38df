#!/usr/bin/perl
# Amazon France store, result list (searchresult.html) -> parsedresults.xml.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use VbParse;

write_results(store_search(read_page('searchresult.html')));
