#!/usr/bin/perl
# Amazon Deutschland store, product page (searchdetails.html) -> parseddetails.xml.
use strict;
use warnings;
use utf8;
use FindBin;
use lib $FindBin::RealBin;
use VbParse;

write_book(store_details(read_page('searchdetails.html'),
    pages => ['Taschenbuch', 'Gebundene Ausgabe', 'Broschiert'],
    publisher => 'Verlag', isbn => 'ISBN-10', language => 'Sprache',
    roles => {'Autor' => 'Author', "Übersetzer" => 'Translator', 'Illustrator' => 'Illustrator',
              'Herausgeber' => 'Editor'}));
