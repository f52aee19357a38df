#!/usr/bin/perl
# Library of Congress Z39.50 gateway, full MARC record (searchdetails.html) -> parseddetails.xml.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use VbParse;

my $page = read_page('searchdetails.html');
exit 0 unless $page =~ m{<PRE>(.*?)</PRE>}is;
my $marc = $1;

# Fields by tag, each a hash of its subfields (first occurrence of a code wins) and its text.
my %fields;
for my $line (split /\n/, $marc) {
    next unless $line =~ /^(\d{3})\s(..)\s(.*)$/;
    my ($tag, $data) = ($1, html_text($3));
    my %sub;
    while ($data =~ /\$(\w)\s*([^\$]*)/g) {
        my ($code, $value) = ($1, $2);
        $value =~ s/\s+$//;
        $sub{$code} //= $value;
    }
    push @{ $fields{$tag} }, \%sub;
}

sub field { my ($tag, $code) = @_; return $fields{$tag} ? ($fields{$tag}[0]{$code} // '') : ''; }
sub strip_punct { my ($text) = @_; $text =~ s/\s*[\/:;,.=]\s*$//; $text =~ s/^\[|\]$//g; return $text; }
# A name keeps the full stop of a final initial ("Tolkien, J. R. R.").
sub strip_name {
    my ($text) = @_;
    $text =~ s/[\s,]+$//;
    $text =~ s/(?<!\b[A-Z])\.$//;
    return $text;
}

my @credits;
my %roles = (ill => 'Illustrator', illustrator => 'Illustrator', ed => 'Editor', editor => 'Editor',
             tr => 'Translator', translator => 'Translator');
if (my $main = field('100', 'a')) {
    push @credits, ['Author', strip_name($main)];
}
for my $added (@{ $fields{'700'} || [] }) {
    my $role = lc($added->{e} // '');
    $role =~ s/[.,\s]+$//;
    push @credits, [$roles{$role} // 'Author', strip_name($added->{a} // '')];
}

my ($year) = (field('260', 'c') =~ /(\d{4})/);
my ($pages) = (field('300', 'a') =~ /(\d+)\s*p/);
# The control number (010) names the record; the "LoC Classification" field takes the class
# number (050 $a and $b: "PZ3.T576 Fe"), never the control number.
my $lccn = field('010', 'a');
$lccn =~ s/^\s+|\s+$//g;
my $class = join(' ', grep { length } map { my $v = field('050', $_); $v =~ s/^\s+|\s+$//g; $v } qw(a b));
my @genres = map { strip_punct($_->{a} // '') } @{ $fields{'650'} || [] };
my $isbn = field('020', 'a');
$isbn =~ s/\s.*$//;
write_book(
    queryid => $lccn,
    title => strip_punct(field('245', 'a')),
    subtitle => strip_punct(field('245', 'b')),
    isbn => clean_isbn($isbn),
    publisher => strip_punct(field('260', 'b')),
    year => $year // '',
    pagecount => $pages // '',
    edition => strip_punct(field('250', 'a')),
    lccn => $class,
    dewey => field('082', 'a'),
    notes => field('500', 'a'),
    genres => \@genres,
    credits => \@credits,
);
