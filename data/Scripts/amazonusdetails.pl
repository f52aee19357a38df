#!/usr/bin/perl
# Amazon web service, heavy answer (searchdetails.html) -> parseddetails.xml.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use VbParse;

my $page = read_page('searchdetails.html');
exit 0 unless $page =~ m{<Details\b[^>]*>(.*?)</Details>}s;
my $details = $1;
my $asin = first_match($details, qr{<Asin>(.*?)</Asin>}s);
my ($year, $month, $day) = split_date(first_match($details, qr{<ReleaseDate>(.*?)</ReleaseDate>}s));
my $isbn = first_match($details, qr{<Isbn>(.*?)</Isbn>}s) || $asin;
my @genres = map { html_text($_) } $details =~ m{<BrowseName>(.*?)</BrowseName>}gs;
my $cover = first_match($details, qr{<ImageUrlLarge>(.*?)</ImageUrlLarge>}s)
    || first_match($details, qr{<ImageUrlMedium>(.*?)</ImageUrlMedium>}s);
write_book(
    queryid => $asin,
    title => first_match($details, qr{<ProductName>(.*?)</ProductName>}s),
    isbn => clean_isbn($isbn),
    publisher => first_match($details, qr{<Manufacturer>(.*?)</Manufacturer>}s),
    year => $year, month => $month, day => $day,
    format => first_match($details, qr{<Media>(.*?)</Media>}s),
    pagecount => first_match($details, qr{<NumberOfPages>(\d+)</NumberOfPages>}s),
    coverfront => $cover,
    genres => \@genres,
    credits => [map { ['Author', html_text($_)] } $details =~ m{<Author>(.*?)</Author>}gs],
);
