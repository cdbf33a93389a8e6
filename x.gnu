set terminal png color
set output "x.png"
set xlabel "time"
set ylabel "memory in blocks"
set mxtics 4
set mytics 4
set grid xtics ytics mxtics mytics
set title "Memory monitoring ()"
set nokey
plot "x.dat" w l
set terminal png color
set output "x.png"
set xlabel "time"
set ylabel "memory in blocks"
set mxtics 4
set mytics 4
set grid xtics ytics mxtics mytics
set title "Memory monitoring ()"
set nokey
plot "x.dat" w l
set terminal png color
set output "x.png"
set xlabel "time"
set ylabel "memory in blocks"
set mxtics 4
set mytics 4
set grid xtics ytics mxtics mytics
set title "Memory monitoring ()"
set nokey
plot "x.dat" w l
set terminal png color
set output "x.png"
set xlabel "time"
set ylabel "memory in blocks"
set mxtics 4
set mytics 4
set grid xtics ytics mxtics mytics
set title "Memory monitoring ()"
set nokey
plot "x.dat" w l
set terminal png color
set output "x.png"
set xlabel "time"
set ylabel "memory in blocks"
set mxtics 4
set mytics 4
set grid xtics ytics mxtics mytics
set title "Memory monitoring ()"
set nokey
plot "x.dat" w l
