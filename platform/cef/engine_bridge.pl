#!/usr/bin/perl
# Starts chromium with its debugging pipe on descriptors 3 and 4 and bridges
# that pipe to one loopback connection back to the program that started us.
# The program listens on 127.0.0.1 and waits for exactly one connection that
# opens with its token. When that connection ends (the program closed it,
# died or was killed), or the program's process is gone (Wine may keep a
# dead program's end of the connection open), chromium's whole process group
# is ended, so no chromium outlives the program. The program's process is
# looked at once a second whatever the two sides do: no write waits.
#
#   QV_BRIDGE_PORT     port the program listens on (127.0.0.1)
#   QV_BRIDGE_TOKEN    secret the connection opens with
#   QV_BRIDGE_PROFILE  folder of the engine's log
#   QV_BRIDGE_OWNER    the program's Linux process: "<id> <start time>", the
#                      start time (in clock ticks after boot) as the program
#                      read it from /proc (0 or none: not watched)
#   argv               chromium's path, then its arguments
use strict;
use warnings;
use Fcntl qw(F_GETFL F_SETFL O_NONBLOCK);
use IO::Socket::INET;
use POSIX qw(:sys_wait_h setpgid _exit);
use Time::HiRes qw(clock_gettime CLOCK_MONOTONIC);

my $port  = $ENV{QV_BRIDGE_PORT}  // '';
my $token = $ENV{QV_BRIDGE_TOKEN} // '';
delete $ENV{QV_BRIDGE_TOKEN};
die "engine bridge: no port or token\n" unless $port =~ /^\d+$/ && $token =~ /^[0-9a-f]{32,}$/;
die "engine bridge: no program\n" unless @ARGV;

my @args = @ARGV;
push @args, '--no-sandbox' if $> == 0;

# Our own complaints go to the engine's log too: the program's output stays
# the program's, and nothing waiting for it to end waits for us.
my $profile = $ENV{QV_BRIDGE_PROFILE} // '';
my $log = $profile ne '' ? "$profile/engine.log" : '/dev/null';
open(STDIN, '<', '/dev/null');
open(STDOUT, '>>', $log) or open(STDOUT, '>', '/dev/null');
open(STDERR, '>&', \*STDOUT);

# The program's process: its id and the start time it read itself, so a
# process that took the id later (even before we started) isn't taken for it.
my ($owner, $owner_start) = ($ENV{QV_BRIDGE_OWNER} // '') =~ /^([1-9]\d*) (\d+)$/ ? ($1, $2) : (0, 0);
sub start_of {
  my ($id) = @_;
  open(my $fh, '<', "/proc/$id/stat") or return undef;
  my $stat = <$fh> // '';
  close($fh);
  # After the name: state is the 1st field, the start time the 20th.
  my @f = split(' ', substr($stat, rindex($stat, ')') + 2));
  return undef if @f < 20 || $f[0] eq 'Z' || $f[0] eq 'X';
  return $f[19];
}
my $next_look = 0;
sub owner_gone {
  return 0 unless $owner;
  # Once a second is enough; a busy engine passes the loop far more often.
  my $now = clock_gettime(CLOCK_MONOTONIC);
  return 0 if $now < $next_look;
  $next_look = $now + 1;
  my $start = start_of($owner);
  return !defined($start) || $start != $owner_start;
}

pipe(my $to_child_r,   my $to_child_w)   or die "pipe: $!";
pipe(my $from_child_r, my $from_child_w) or die "pipe: $!";

my $pid = fork();
die "fork: $!" unless defined $pid;
if ($pid == 0) {
  setpgid(0, 0);
  # Descriptors 3 (commands in) and 4 (answers out), as the pipe mode wants.
  my $in  = fileno($to_child_r);
  my $out = fileno($from_child_w);
  POSIX::dup2($in, 10)  or _exit(127);
  POSIX::dup2($out, 11) or _exit(127);
  POSIX::dup2(10, 3)    or _exit(127);
  POSIX::dup2(11, 4)    or _exit(127);
  # dup2 leaves 3 and 4 open across exec; the rest close on exec.
  POSIX::close($_) for (10, 11);
  # The engine's own complaints of this run go to its profile folder.
  open(STDOUT, '>', $log);
  open(STDERR, '>&', \*STDOUT);
  { no warnings "exec"; exec { $args[0] } @args; }
  _exit(127);
}
setpgid($pid, $pid);
close($to_child_r);
close($from_child_w);

my $done = 0;
sub end_chromium {
  return if $done;
  $done = 1;
  # Both ends of its pipe: a chromium stuck writing to us gets an error.
  close($to_child_w);
  close($from_child_r);
  # A chromium told to close goes by itself; one that lingers is ended.
  for (1 .. 20) {
    last if waitpid($pid, WNOHANG) != 0;
    select(undef, undef, undef, 0.05);
  }
  kill('TERM', -$pid);
  for (1 .. 20) {
    last unless kill(0, -$pid);
    waitpid($pid, WNOHANG);
    select(undef, undef, undef, 0.05);
  }
  kill('KILL', -$pid);
  waitpid($pid, 0);
}
$SIG{TERM} = $SIG{HUP} = $SIG{INT} = sub { end_chromium(); _exit(0); };
$SIG{PIPE} = 'IGNORE';

my $sock = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $port, Proto => 'tcp');
unless ($sock) {
  end_chromium();
  exit 1;
}
binmode($sock);
syswrite($sock, "$token $pid\n");

# Writes never wait: the program's process is looked at whatever the two
# sides do, even while one of them reads nothing. What one side sent waits
# here until the other takes it, and that side is not read meanwhile, so at
# most one read's worth waits each way.
sub nonblocking {
  my ($fh) = @_;
  my $flags = fcntl($fh, F_GETFL, 0);
  return defined($flags) && fcntl($fh, F_SETFL, $flags | O_NONBLOCK);
}
unless (nonblocking($sock) && nonblocking($to_child_w)) {
  close($sock);
  end_chromium();
  exit 1;
}
my ($to_engine, $to_program) = ('', '');
for (;;) {
  my ($rin, $win) = ('', '');
  vec($rin, fileno($sock), 1)         = 1 if $to_engine eq '';
  vec($rin, fileno($from_child_r), 1) = 1 if $to_program eq '';
  vec($win, fileno($to_child_w), 1)   = 1 if $to_engine ne '';
  vec($win, fileno($sock), 1)         = 1 if $to_program ne '';
  my $n = select(my $rout = $rin, my $wout = $win, undef, $owner ? 1 : undef);
  next if $n < 0 && $!{EINTR};
  last if $n < 0;
  last if owner_gone();
  next if $n == 0;
  if (vec($rout, fileno($sock), 1)) {
    last unless read_some($sock, \$to_engine);
  }
  if (vec($rout, fileno($from_child_r), 1)) {
    last unless read_some($from_child_r, \$to_program);
  }
  if (vec($wout, fileno($to_child_w), 1)) {
    last unless write_some($to_child_w, \$to_engine);
  }
  if (vec($wout, fileno($sock), 1)) {
    last unless write_some($sock, \$to_program);
  }
}
close($sock);
end_chromium();
exit 0;

# False at the end of the input or on an error.
sub read_some {
  my ($fh, $buf) = @_;
  my $got = sysread($fh, $$buf, 65536);
  return 1 if !defined($got) && ($!{EINTR} || $!{EAGAIN} || $!{EWOULDBLOCK});
  return $got ? 1 : 0;
}

# Writes what the descriptor takes now; false on an error.
sub write_some {
  my ($fh, $buf) = @_;
  my $w = syswrite($fh, $$buf);
  if (!defined $w) {
    return $!{EINTR} || $!{EAGAIN} || $!{EWOULDBLOCK} ? 1 : 0;
  }
  substr($$buf, 0, $w, '');
  return 1;
}
