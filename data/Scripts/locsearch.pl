#!/usr/bin/perl
# Library of Congress Z39.50 gateway, brief records (searchresult.html) -> parsedresults.xml.
# The hit's identifier is the record's LC control number, taken from its full-record link.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use VbParse;

my $page = read_page('searchresult.html');
my @matches;
for my $record (split m{<DT>}i, $page) {
    next unless $record =~ m{<A\s+HREF="[^"]*?TERM_1=([^"&]*)[^"]*"[^>]*>(.*?)</A>(.*?)(?=</DL>|$)}is;
    my ($term, $author, $rest) = ($1, html_text($2), $3);
    $term =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    $term =~ s/^\s+|\s+$//g;
    my @lines = grep { length } map { html_text($_) } split m{<BR>}i, $rest;
    my $title = shift(@lines) // '';
    my $imprint = shift(@lines) // '';
    my $description = $title;
    $description .= " / $author" if length $author;
    $description .= " ($imprint)" if length $imprint;
    push @matches, [$term, $description];
}
write_results(@matches);
