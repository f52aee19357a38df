#!/usr/bin/perl
# Amazon web service, lite answer (searchresult.html) -> parsedresults.xml.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use VbParse;

my $page = read_page('searchresult.html');
my @matches;
while ($page =~ m{<Details\b[^>]*>(.*?)</Details>}gs) {
    my $details = $1;
    my $asin = first_match($details, qr{<Asin>(.*?)</Asin>}s);
    my $title = first_match($details, qr{<ProductName>(.*?)</ProductName>}s);
    my @authors = map { html_text($_) } $details =~ m{<Author>(.*?)</Author>}gs;
    my $publisher = first_match($details, qr{<Manufacturer>(.*?)</Manufacturer>}s);
    my $date = first_match($details, qr{<ReleaseDate>(.*?)</ReleaseDate>}s);
    my $description = $title;
    $description .= ' / ' . join(', ', @authors) if @authors;
    my @extra = grep { length } ($publisher, $date);
    $description .= ' (' . join(', ', @extra) . ')' if @extra;
    push @matches, [$asin, $description];
}
write_results(@matches);
