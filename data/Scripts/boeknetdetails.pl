#!/usr/bin/perl
# Boeknet, article page (searchdetails.html) -> parseddetails.xml.
use strict;
use warnings;
use utf8;
use FindBin;
use lib $FindBin::RealBin;
use VbParse;

my $page = read_page('searchdetails.html');
my %field;
while ($page =~ m{<tr>\s*<th>(.*?)</th>\s*<td>(.*?)</td>\s*</tr>}gis) {
    $field{lc html_text($1)} //= html_text($2);
}
my %roles = ('auteur' => 'Author', 'vertaler' => 'Translator', 'illustrator' => 'Illustrator',
             'redactie' => 'Editor');
my @credits;
for my $label (sort { $a eq 'auteur' ? -1 : $b eq 'auteur' ? 1 : $a cmp $b } keys %roles) {
    next unless $field{$label};
    push @credits, [$roles{$label}, $_] for split /\s*[,;]\s*/, $field{$label};
}
my ($year, $month, $day) = split_date($field{'verschijningsdatum'});
my ($cover) = $page =~ m{<img\s+class="cover"\s+src="([^"]+)"}i;
my ($id) = $page =~ m{<input\s+type="hidden"\s+name="id"\s+value="([^"]+)"}i;
my ($pages) = ($field{"aantal pagina's"} // '') =~ /(\d+)/;
write_book(
    queryid => $id // '',
    title => first_match($page, qr{<h1[^>]*>(.*?)</h1>}is),
    isbn => clean_isbn($field{isbn}),
    publisher => $field{'uitgever'} // '',
    year => $year, month => $month, day => $day,
    format => $field{'bindwijze'} // '',
    pagecount => $pages // '',
    language => $field{'taal'} // '',
    notes => first_match($page, qr{<p class="omschrijving">(.*?)</p>}is),
    coverfront => $cover // '',
    credits => \@credits,
);
