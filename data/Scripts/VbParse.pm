# Shared helpers of the parse scripts. A script reads the page the program saved in the
# current folder and writes "parsedresults.xml" (hits) or "parseddetails.xml" (one book).
package VbParse;

use strict;
use warnings;
use utf8;
use Exporter 'import';

our @EXPORT = qw(read_page html_text xml_escape write_results write_book month_number
                 clean_isbn split_date first_match store_search store_details);

my %ENTITIES = (
    amp => '&', lt => '<', gt => '>', quot => '"', apos => "'", nbsp => ' ',
    laquo => "\x{AB}", raquo => "\x{BB}", copy => "\x{A9}", reg => "\x{AE}", middot => "\x{B7}",
    Agrave => "\x{C0}", Aacute => "\x{C1}", Acirc => "\x{C2}", Auml => "\x{C4}", Ccedil => "\x{C7}",
    Egrave => "\x{C8}", Eacute => "\x{C9}", Ecirc => "\x{CA}", Euml => "\x{CB}", Icirc => "\x{CE}",
    Iuml => "\x{CF}", Ocirc => "\x{D4}", Ouml => "\x{D6}", Ucirc => "\x{DB}", Uuml => "\x{DC}",
    szlig => "\x{DF}", agrave => "\x{E0}", aacute => "\x{E1}", acirc => "\x{E2}", auml => "\x{E4}",
    ccedil => "\x{E7}", egrave => "\x{E8}", eacute => "\x{E9}", ecirc => "\x{EA}", euml => "\x{EB}",
    icirc => "\x{EE}", iuml => "\x{EF}", ocirc => "\x{F4}", ouml => "\x{F6}", ucirc => "\x{FB}",
    ugrave => "\x{F9}", uuml => "\x{FC}", oelig => "\x{153}", OElig => "\x{152}", euro => "\x{20AC}",
    hellip => "\x{2026}", ndash => "\x{2013}", mdash => "\x{2014}",
);

my %MONTHS = (
    january => 1, february => 2, march => 3, april => 4, may => 5, june => 6, july => 7,
    august => 8, september => 9, october => 10, november => 11, december => 12,
    janvier => 1, "f\x{E9}vrier" => 2, mars => 3, avril => 4, mai => 5, juin => 6, juillet => 7,
    "ao\x{FB}t" => 8, septembre => 9, octobre => 10, novembre => 11, "d\x{E9}cembre" => 12,
    januar => 1, februar => 2, "m\x{E4}rz" => 3, juni => 6, juli => 7, oktober => 10, dezember => 12,
    januari => 1, februari => 2, maart => 3, mei => 5, augustus => 8,
);

# The page as text; the program writes it in UTF-8. Bounded so a runaway page cannot exhaust memory.
sub read_page {
    my ($name) = @_;
    open(my $fh, '<:raw', $name) or die "Cannot open $name: $!\n";
    my $bytes = '';
    read($fh, $bytes, 32 * 1024 * 1024);
    close($fh);
    utf8::decode($bytes);
    $bytes =~ s/\r\n?/\n/g;
    return $bytes;
}

sub decode_entities {
    my ($text) = @_;
    $text =~ s/&#[xX]([0-9a-fA-F]{1,6});/_chr(hex($1))/ge;
    $text =~ s/&#([0-9]{1,7});/_chr($1)/ge;
    $text =~ s/&([A-Za-z]+);/exists $ENTITIES{$1} ? $ENTITIES{$1} : "&$1;"/ge;
    return $text;
}

sub _chr {
    my ($code) = @_;
    return ' ' if $code == 0 || $code > 0x10FFFF || ($code >= 0xD800 && $code <= 0xDFFF);
    return chr($code);
}

# Markup removed, entities decoded, white space collapsed.
sub html_text {
    my ($html) = @_;
    return '' unless defined $html;
    $html =~ s/<br\s*\/?>/ /gi;
    $html =~ s/<[^>]*>//g;
    my $text = decode_entities($html);
    $text =~ s/\s+/ /g;
    $text =~ s/^\s+|\s+$//g;
    return $text;
}

# Text for an XML element; characters XML cannot hold are dropped.
sub xml_escape {
    my ($text) = @_;
    return '' unless defined $text;
    $text =~ s/[\x00-\x08\x0B\x0C\x0E-\x1F\x{FFFE}\x{FFFF}]//g;
    $text =~ s/&/&amp;/g;
    $text =~ s/</&lt;/g;
    $text =~ s/>/&gt;/g;
    $text =~ s/"/&quot;/g;
    return $text;
}

sub _write {
    my ($name, $xml) = @_;
    open(my $fh, '>:encoding(UTF-8)', $name) or die "Cannot write $name: $!\n";
    print $fh $xml;
    close($fh) or die "Cannot write $name: $!\n";
}

# Hits as [id, description] pairs.
sub write_results {
    my (@matches) = @_;
    my $xml = qq{<?xml version="1.0" encoding="UTF-8"?>\n<results>\n};
    for my $match (@matches) {
        my ($id, $description) = @$match;
        next unless defined $id && length $id;
        $xml .= '  <match><id>' . xml_escape($id) . '</id><description>'
              . xml_escape($description) . "</description></match>\n";
    }
    $xml .= "</results>\n";
    _write('parsedresults.xml', $xml);
}

# One book from a hash: queryid, title, subtitle, isbn, publisher, year, month, day, pagecount,
# format, language, edition, lccn, dewey, notes, coverfront, url, genres (list), credits (list of
# [role, name]).
sub write_book {
    my (%book) = @_;
    my $xml = qq{<?xml version="1.0" encoding="UTF-8"?>\n<book>\n};
    for my $name (qw(queryid title subtitle isbn pagecount lccn dewey notes coverfront url)) {
        next unless defined $book{$name} && length $book{$name};
        $xml .= "  <$name>" . xml_escape($book{$name}) . "</$name>\n";
    }
    $xml .= '  <format>' . xml_escape($book{format}) . "</format>\n" if $book{format};
    for my $name (qw(publisher language edition)) {
        next unless $book{$name};
        $xml .= "  <$name><displayname>" . xml_escape($book{$name}) . "</displayname></$name>\n";
    }
    if ($book{year}) {
        $xml .= '  <publicationdate><year><displayname>' . xml_escape($book{year}) . '</displayname></year>';
        $xml .= "<month>$book{month}</month>" if $book{month};
        $xml .= "<day>$book{day}</day>" if $book{day};
        $xml .= "</publicationdate>\n";
    }
    if ($book{genres} && @{ $book{genres} }) {
        $xml .= "  <genres>\n";
        $xml .= '    <genre><displayname>' . xml_escape($_) . "</displayname></genre>\n" for @{ $book{genres} };
        $xml .= "  </genres>\n";
    }
    if ($book{credits} && @{ $book{credits} }) {
        $xml .= "  <credits>\n";
        for my $credit (@{ $book{credits} }) {
            my ($role, $name) = @$credit;
            $xml .= '    <credit><role>' . xml_escape($role) . '</role><person><displayname>'
                  . xml_escape($name) . "</displayname></person></credit>\n";
        }
        $xml .= "  </credits>\n";
    }
    $xml .= "</book>\n";
    _write('parseddetails.xml', $xml);
}

sub month_number {
    my ($name) = @_;
    return 0 unless defined $name;
    return $MONTHS{ lc $name } // 0;
}

# Digits and X only.
sub clean_isbn {
    my ($text) = @_;
    return '' unless defined $text;
    $text =~ s/[^0-9Xx]//g;
    return uc $text;
}

# (year, month, day) from "2 mai 2002", "01 August, 1991", "August 2001", "c1954", "[1954?]".
sub split_date {
    my ($text) = @_;
    return ('', 0, 0) unless defined $text;
    my ($year) = $text =~ /(\d{4})/;
    return ('', 0, 0) unless $year;
    my ($day, $month) = (0, 0);
    if ($text =~ /(\d{1,2})\.?\s+([[:alpha:]]+)\.?,?\s+\d{4}/) {
        ($day, $month) = ($1, month_number($2));
    } elsif ($text =~ /([[:alpha:]]+)\.?\s+(\d{1,2}),\s+\d{4}/) {
        ($month, $day) = (month_number($1), $2);
    } elsif ($text =~ /([[:alpha:]]+),?\s+\d{4}/) {
        $month = month_number($1);
    }
    $day = 0 unless $month;
    return ($year, $month, $day + 0);
}

# The first capture of a pattern in the text, as text without markup.
sub first_match {
    my ($text, $pattern) = @_;
    return '' unless $text =~ $pattern;
    return html_text($1);
}

# Result list of an Amazon store page: every product link with the lines below it.
sub store_search {
    my ($page) = @_;
    my @matches;
    while ($page =~ m{<a\s+href="[^"]*/ASIN/(\w+)/[^"]*">(.*?)</a>(.*?)(?=<a\s+href="[^"]*/ASIN/|</td>|</table>|$)}gis) {
        my ($asin, $title, $rest) = ($1, html_text($2), $3);
        my @lines = grep { length } map { html_text($_) } split m{<br\s*/?>}i, $rest;
        my $description = $title;
        $description .= ' / ' . join(' / ', @lines[0 .. ($#lines < 1 ? $#lines : 1)]) if @lines;
        push @matches, [$asin, $description];
    }
    return @matches;
}

# A product page of an Amazon store. %labels names the page's labels: pages, publisher, isbn,
# isbn13, language, and roles (page role -> credit role).
sub store_details {
    my ($page, %labels) = @_;
    my %book;
    $book{title} = first_match($page, qr{<b class="sans">(.*?)</b>}is);
    my %field;
    while ($page =~ m{<li>\s*<b>\s*([^<]*?)\s*:?\s*</b>\s*(.*?)</li>}gis) {
        my ($label, $value) = (html_text($1), html_text($2));
        $label =~ s/\s*:\s*$//;
        $field{lc $label} //= $value;
    }
    for my $label (@{ $labels{pages} }) {
        if (defined $field{lc $label}) {
            ($book{pagecount}) = $field{lc $label} =~ /(\d+)/;
            $book{format} = $label;
            last;
        }
    }
    if (my $publisher = $field{lc $labels{publisher}}) {
        my ($date) = $publisher =~ /\(([^()]*)\)\s*$/;
        $publisher =~ s/\s*\([^()]*\)\s*$//;
        $publisher =~ s/;.*$//;
        $book{publisher} = $publisher;
        ($book{year}, $book{month}, $book{day}) = split_date($date) if $date;
    }
    $book{isbn} = clean_isbn($field{lc $labels{isbn}} // '');
    $book{queryid} = clean_isbn($field{asin} // '') || $book{isbn};
    $book{language} = $field{lc $labels{language}} // '';
    my @credits;
    while ($page =~ m{<a\s[^>]*field-author[^>]*>(.*?)</a>\s*\(([^)]*)\)}gis) {
        my ($name, $role) = (html_text($1), html_text($2));
        push @credits, [$labels{roles}{$role} // 'Author', $name];
    }
    $book{credits} = \@credits;
    ($book{coverfront}) = $page =~ m{<img\s[^>]*src="([^"]*/images/P/[^"]*L[^"]*\.jpg)"}i;
    return %book;
}

1;
