#!/usr/bin/perl
# Amazon France store, product page (searchdetails.html) -> parseddetails.xml.
use strict;
use warnings;
use utf8;
use FindBin;
use lib $FindBin::RealBin;
use VbParse;

write_book(store_details(read_page('searchdetails.html'),
    pages => ['Poche', 'Broché', 'Relié'],
    publisher => 'Editeur', isbn => 'ISBN-10', language => 'Langue',
    roles => {'Auteur' => 'Author', 'Traduction' => 'Translator', 'Illustrations' => 'Illustrator',
              'Sous la direction de' => 'Editor'}));
