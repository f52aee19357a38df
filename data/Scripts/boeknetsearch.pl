#!/usr/bin/perl
# Boeknet, result list (searchresult.html) -> parsedresults.xml.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use VbParse;

my $page = read_page('searchresult.html');
my @matches;
while ($page =~ m{<tr>(.*?)</tr>}gis) {
    my $row = $1;
    next unless $row =~ m{<a\s+href="[^"]*book\?id=([^"&]+)[^"]*">(.*?)</a>(.*?)</td>}is;
    my ($id, $title, $rest) = ($1, html_text($2), $3);
    my @lines = grep { length } map { html_text($_) } split m{<br\s*/?>}i, $rest;
    push @matches, [$id, join(' / ', $title, @lines)];
}
write_results(@matches);
