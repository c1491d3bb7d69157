# Makes a UTF-8 roff page ASCII without losing a character: each character
# beyond ASCII becomes its roff escape \[uXXXX], which groff renders where the
# output device has the glyph, whatever the reader's locale. For a device
# that lacks it (a C locale's ASCII terminal), a fallback is declared at the
# top (.fchar): the ASCII of the character's compatibility decomposition
# ("..." for an ellipsis, "e" for an e with an accent), else "?".
# Run as: perl -CSD man-escapes.pl PAGE (the page is rewritten in place).
use strict;
use warnings;
use Unicode::Normalize qw(NFKD);

local $^I = '';
local $/;
while (my $page = <>) {
  my %used;
  $page =~ s/([^\x00-\x7F])/$used{$1} = 1; sprintf('\[u%04X]', ord $1)/ge;
  my $fallbacks = '';
  for my $c (sort keys %used) {
    (my $ascii = NFKD($c)) =~ s/[^A-Za-z0-9 .,;:!?'"()-]//g;
    $fallbacks .= sprintf(".fchar \\[u%04X] %s\n", ord $c, $ascii eq '' ? '?' : $ascii);
  }
  # After help2man's first line, a comment that must stay first.
  $page =~ s/\n/\n$fallbacks/;
  print $page;
}
