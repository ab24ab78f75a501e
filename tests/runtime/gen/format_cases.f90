! Produces the expected texts and values of the tables in ../format_test.cpp (kept out of the
! build; the test holds the results literally). To regenerate:
!   gfortran -O0 format_cases.f90 -o /tmp/format_cases && (cd /tmp && ./format_cases)
! and paste each printed section into the table it names.
module cases
  implicit none
  character(len=*), parameter :: scratch = 'format_cases.tmp'
contains

  subroutine start()
    open(10, file=scratch, status='replace', action='write')
  end subroutine

  ! Prints one output case: the descriptor, the C++ item list and the records written.
  subroutine done(fmt, items)
    character(len=*), intent(in) :: fmt, items
    character(len=4000) :: buf
    integer :: n, ios
    logical :: first
    close(10)
    open(10, file=scratch, status='old', action='read')
    write(*, '(5A)', advance='no') '    {"', fmt, '", ', items, ', {'
    first = .true.
    do
      read(10, '(A)', advance='no', size=n, iostat=ios) buf
      if (ios /= 0 .and. .not. is_iostat_eor(ios)) exit
      if (.not. first) write(*, '(A)', advance='no') ', '
      write(*, '(3A)', advance='no') '"', buf(1:n), '"'
      first = .false.
    end do
    write(*, '(A)') '}},'
    close(10, status='delete')
  end subroutine

  subroutine show_real(fmt, rec, d, n)
    character(len=*), intent(in) :: fmt, rec
    integer, intent(in) :: n
    double precision, intent(in) :: d(n)
    integer :: k
    write(*, '(5A)', advance='no') '    {"', fmt, '", "', rec, '", {'
    do k = 1, n
      if (k > 1) write(*, '(A)', advance='no') ', '
      if (abs(d(k)) > huge(d(k))) then
        write(*, '(3A)', advance='no') 'R(', trim(merge('-kInf', ' kInf', d(k) < 0)), ')'
      else
        write(*, '(A,ES25.17E3,A)', advance='no') 'R(', d(k), ')'
      end if
    end do
    write(*, '(A)') '}},'
  end subroutine

  subroutine show_int(fmt, rec, iv, n)
    character(len=*), intent(in) :: fmt, rec
    integer, intent(in) :: n
    integer, intent(in) :: iv(n)
    integer :: k
    write(*, '(5A)', advance='no') '    {"', fmt, '", "', rec, '", {'
    do k = 1, n
      if (k > 1) write(*, '(A)', advance='no') ', '
      write(*, '(A,I0,A)', advance='no') 'I(', iv(k), ')'
    end do
    write(*, '(A)') '}},'
  end subroutine

  subroutine read_reals(fmt, rec, n)
    character(len=*), intent(in) :: fmt, rec
    integer, intent(in) :: n
    double precision :: d(n)
    integer :: ios
    d = -7d0
    read(rec, fmt, iostat=ios) d
    if (ios /= 0) then
      write(*, '(5A,I0)') '    // ', fmt, ' "', rec, '" failed ', ios
    else
      call show_real(fmt, rec, d, n)
    end if
  end subroutine

  subroutine read_ints(fmt, rec, n)
    character(len=*), intent(in) :: fmt, rec
    integer, intent(in) :: n
    integer :: iv(n)
    integer :: ios
    iv = -7
    read(rec, fmt, iostat=ios) iv
    if (ios /= 0) then
      write(*, '(5A,I0)') '    // ', fmt, ' "', rec, '" failed ', ios
    else
      call show_int(fmt, rec, iv, n)
    end if
  end subroutine

  ! A field that must be refused: prints it when the read fails, flags it otherwise.
  subroutine bad_real(fmt, rec)
    character(len=*), intent(in) :: fmt, rec
    double precision :: d
    integer :: ios
    d = -7d0
    read(rec, fmt, iostat=ios) d
    if (ios > 0 .and. d == -7d0) then
      write(*, '(5A)') '    {"', fmt, '", "', rec, '", true},'
    else
      write(*, '(5A,I0)') '    // accepted: ', fmt, ' "', rec, '" ', ios
    end if
  end subroutine

  subroutine bad_int(fmt, rec)
    character(len=*), intent(in) :: fmt, rec
    integer :: iv
    integer :: ios
    iv = -7
    read(rec, fmt, iostat=ios) iv
    if (ios > 0 .and. iv == -7) then
      write(*, '(5A)') '    {"', fmt, '", "', rec, '", false},'
    else
      write(*, '(5A,I0)') '    // accepted: ', fmt, ' "', rec, '" ', ios
    end if
  end subroutine
  ! Prints a row of six G edits of the double nearest to a limit between the forms: the
  ! value below it, the value itself and the value above it, then the three negated.
  subroutine g_around(fmt, x, lit)
    character(len=*), intent(in) :: fmt, lit
    double precision, intent(in) :: x
    call start()
    write(10, fmt) nearest(x, -1d0), x, nearest(x, 1d0), -nearest(x, -1d0), -x, -nearest(x, 1d0)
    call done(fmt, '{around(' // lit // ')}')
  end subroutine

  ! The same for a single-precision value: below it, itself, above it.
  subroutine g_around4(fmt, x, lit)
    character(len=*), intent(in) :: fmt, lit
    real, intent(in) :: x
    call start()
    write(10, fmt) nearest(x, -1.0), x, nearest(x, 1.0)
    call done(fmt, '{F(' // lit // ', -1), F(' // lit // '), F(' // lit // ', 1)}')
  end subroutine

  ! Reads one character item (of the length of c) and prints the row.
  subroutine read_char(fmt, rec, c)
    character(len=*), intent(in) :: fmt, rec
    character(len=*), intent(inout) :: c
    c = repeat('?', len(c))
    read(rec, fmt) c
    write(*, '(5A,I0,3A)') '    {"', fmt, '", "', rec, '", ', len(c), ', "', c, '"},'
  end subroutine
end module

program format_cases
  use cases
  implicit none
  integer :: k
  integer :: iv(150)
  double precision :: third, pi, inf, nan, zero
  character(len=5) :: c5
  character(len=12) :: c12
  character(len=3) :: c3
  character(len=0) :: c0

  third = 1d0 / 3d0
  pi = 3.14159265358979323846d0
  zero = 0d0
  inf = 1d0 / zero
  nan = zero / zero
  iv = [(k, k = 1, 150)]

  print '(A)', '// ---- output_cases()'
  ! Integers
  call start(); write(10, '(I2.2)') 5; call done('(I2.2)', '{I(5)}')
  call start(); write(10, '(I2.2)') 123; call done('(I2.2)', '{I(123)}')
  call start(); write(10, '(I2.2)') -5; call done('(I2.2)', '{I(-5)}')
  call start(); write(10, '(I3.3)') 7; call done('(I3.3)', '{I(7)}')
  call start(); write(10, '(I4.4)') -12; call done('(I4.4)', '{I(-12)}')
  call start(); write(10, '(I5.5)') 123; call done('(I5.5)', '{I(123)}')
  call start(); write(10, '(I8.8)') 20240131; call done('(I8.8)', '{I(20240131)}')
  call start(); write(10, '(I4.2)') -5; call done('(I4.2)', '{I(-5)}')
  call start(); write(10, '(I4.0)') 0; call done('(I4.0)', '{I(0)}')
  call start(); write(10, '(I1)') 7; call done('(I1)', '{I(7)}')
  call start(); write(10, '(I1)') -1; call done('(I1)', '{I(-1)}')
  call start(); write(10, '(I1)') 10; call done('(I1)', '{I(10)}')
  call start(); write(10, '(I2)') -9; call done('(I2)', '{I(-9)}')
  call start(); write(10, '(I3)') 0; call done('(I3)', '{I(0)}')
  call start(); write(10, '(I4)') -2147483647-1; call done('(I4)', '{I(INT32_MIN)}')
  call start(); write(10, '(I5)') -1234; call done('(I5)', '{I(-1234)}')
  call start(); write(10, '(I8)') 99999999; call done('(I8)', '{I(99999999)}')
  call start(); write(10, '(I10)') 2147483647; call done('(I10)', '{I(INT32_MAX)}')
  call start(); write(10, '(I12)') -2147483647-1; call done('(I12)', '{I(INT32_MIN)}')
  call start(); write(10, '(I14)') -2147483647-1; call done('(I14)', '{I(INT32_MIN)}')
  call start(); write(10, '(6I4)') iv(1:6) * 111; call done('(6I4)', '{ints(111, 111, 6)}')
  call start(); write(10, '(10I4)') iv(1:12); call done('(10I4)', '{ints(1, 1, 12)}')
  call start(); write(10, '(5I10)') iv(1:5) * (-100000); call done('(5I10)', '{ints(-100000, -100000, 5)}')
  call start(); write(10, '(10I6)') iv(1:3); call done('10I6', '{ints(1, 1, 3)}')
  call start(); write(10, '(25I6)') iv; call done('(25I6)', '{ints(1, 1, 150)}')
  call start(); write(10, '(I4,2I2.2)') 2024, 1, 31; call done('(I4,2I2.2)', '{I(2024), I(1), I(31)}')
  call start(); write(10, '(I4,2I2)') 2024, 1, 31; call done('(I4,2I2)', '{I(2024), I(1), I(31)}')
  call start(); write(10, '(200I1)') 0, 0, 1, 0; call done('(200I1)', '{I(0), I(0), I(1), I(0)}')
  ! Fixed point: halves, narrow fields, negative zero and values that round to zero
  call start(); write(10, '(F5.2)') 0.125d0; call done('(F5.2)', '{R(0.125)}')
  call start(); write(10, '(F5.2)') 0.375d0; call done('(F5.2)', '{R(0.375)}')
  call start(); write(10, '(F5.2)') -0.125d0; call done('(F5.2)', '{R(-0.125)}')
  call start(); write(10, '(F5.2)') 1.005d0; call done('(F5.2)', '{R(1.005)}')
  call start(); write(10, '(F5.2)') 123.456d0; call done('(F5.2)', '{R(123.456)}')
  call start(); write(10, '(F3.0)') 2.5d0; call done('(F3.0)', '{R(2.5)}')
  call start(); write(10, '(F3.0)') 3.5d0; call done('(F3.0)', '{R(3.5)}')
  call start(); write(10, '(F3.0)') -0.5d0; call done('(F3.0)', '{R(-0.5)}')
  call start(); write(10, '(F2.0)') 0.5d0; call done('(F2.0)', '{R(0.5)}')
  call start(); write(10, '(F2.0)') -0.4d0; call done('(F2.0)', '{R(-0.4)}')
  call start(); write(10, '(F2.0)') 9.5d0; call done('(F2.0)', '{R(9.5)}')
  call start(); write(10, '(F4.3)') 0.5d0; call done('(F4.3)', '{R(0.5)}')
  call start(); write(10, '(F4.3)') -0.5d0; call done('(F4.3)', '{R(-0.5)}')
  call start(); write(10, '(F5.3)') -0.5d0; call done('(F5.3)', '{R(-0.5)}')
  call start(); write(10, '(F5.0)') 12d0; call done('(F5.0)', '{R(12.0)}')
  call start(); write(10, '(F4.0)') -12.5d0; call done('(F4.0)', '{R(-12.5)}')
  call start(); write(10, '(F4.1)') -0d0; call done('(F4.1)', '{R(-0.0)}')
  call start(); write(10, '(F4.1)') 0d0; call done('(F4.1)', '{R(0.0)}')
  call start(); write(10, '(F4.1)') -0.04d0; call done('(F4.1)', '{R(-0.04)}')
  call start(); write(10, '(F4.2)') 9.999d0; call done('(F4.2)', '{R(9.999)}')
  call start(); write(10, '(F5.3)') 0.0005d0; call done('(F5.3)', '{R(0.0005)}')
  call start(); write(10, '(F6.1)') -123.45d0; call done('(F6.1)', '{R(-123.45)}')
  call start(); write(10, '(F6.2)') pi; call done('(F6.2)', '{R(kPi)}')
  call start(); write(10, '(F6.3)') -pi; call done('(F6.3)', '{R(-kPi)}')
  call start(); write(10, '(F6.4)') 0.99995d0; call done('(F6.4)', '{R(0.99995)}')
  call start(); write(10, '(F6.5)') 0.123456d0; call done('(F6.5)', '{R(0.123456)}')
  call start(); write(10, '(F7.2)') -1d-3; call done('(F7.2)', '{R(-1e-3)}')
  call start(); write(10, '(F7.3)') 1234.5678d0; call done('(F7.3)', '{R(1234.5678)}')
  call start(); write(10, '(F7.4)') -1.23456d0; call done('(F7.4)', '{R(-1.23456)}')
  call start(); write(10, '(F8.2)') 1d6; call done('(F8.2)', '{R(1e6)}')
  call start(); write(10, '(F9.1)') 2.25d0; call done('(F9.1)', '{R(2.25)}')
  call start(); write(10, '(F9.2)') 123456.785d0; call done('(F9.2)', '{R(123456.785)}')
  call start(); write(10, '(1F10.3)') -0.0005d0; call done('(1F10.3)', '{R(-0.0005)}')
  call start(); write(10, '(1F18.4)') 1d13 / 3d0; call done('(1F18.4)', '{R(1e13 / 3.0)}')
  call start(); write(10, '(1F20.8)') third; call done('(1F20.8)', '{R(kThird)}')
  call start(); write(10, '(F20.6)') 1d15 + 0.5d0; call done('(F20.6)', '{R(1e15 + 0.5)}')
  call start(); write(10, '(1F25.10)') -pi * 1d6; call done('(1F25.10)', '{R(-kPi * 1e6)}')
  call start(); write(10, '(F30.10)') 1d20 / 7d0; call done('(F30.10)', '{R(1e20 / 7.0)}')
  call start(); write(10, '(1F80.10)') 1d30; call done('(1F80.10)', '{R(1e30)}')
  call start(); write(10, '(F5.2)') 1d300; call done('(F5.2)', '{R(1e300)}')
  call start(); write(10, '(10F4.2)') [(0.125d0 * k, k = 1, 10)]; call done('(10F4.2)', '{reals(0.125, 10)}')
  call start(); write(10, '(4F25.3)') pi, -pi, 1d10, 2.0005d0; call done('(4F25.3)', '{R(kPi), R(-kPi), R(1e10), R(2.0005)}')
  call start(); write(10, '(5F20.6)') [(third * k, k = 1, 5)]; call done('(5F20.6)', '{reals(kThird, 5)}')
  call start(); write(10, '(F10.3,F3.0,F2.0,F8.1,F9.1)') inf, inf, inf, -inf, -inf
  call done('(F10.3,F3.0,F2.0,F8.1,F9.1)', '{R(kInf), R(kInf), R(kInf), R(-kInf), R(-kInf)}')
  call start(); write(10, '(F10.3,F3.0,F2.0)') nan, nan, nan; call done('(F10.3,F3.0,F2.0)', '{R(kNaN), R(kNaN), R(kNaN)}')
  ! Exponent forms
  call start(); write(10, '(1E20.10)') pi; call done('(1E20.10)', '{R(kPi)}')
  call start(); write(10, '(2I5,5E12.3)') 3, -4, 1d10, -0d0, 1d100, 1d-100, 0.125d0
  call done('(2I5,5E12.3)', '{I(3), I(-4), R(1e10), R(-0.0), R(1e100), R(1e-100), R(0.125)}')
  call start(); write(10, '(25D12.4)') 1d0, -2.5d-5, 0d0, 1d200, 5d-324, 0.99995d0
  call done('(25D12.4)', '{R(1.0), R(-2.5e-5), R(0.0), R(1e200), R(kDenorm), R(0.99995)}')
  call start(); write(10, '(E9.3,E8.3,E10.3,E7.3)') -1.5d0, 1.5d0, 1.5d0, 1.5d0
  call done('(E9.3,E8.3,E10.3,E7.3)', '{R(-1.5), R(1.5), R(1.5), R(1.5)}')
  call start(); write(10, '(E12.1,E12.2)') 0.125d0, 0.125d0; call done('(E12.1,E12.2)', '{R(0.125), R(0.125)}')
  ! G: fixed form with four blanks, or exponent form
  call start(); write(10, '(G12.3)') 0d0; call done('(G12.3)', '{R(0.0)}')
  call start(); write(10, '(G12.3)') -0d0; call done('(G12.3)', '{R(-0.0)}')
  call start(); write(10, '(G12.3)') 0.0995d0; call done('(G12.3)', '{R(0.0995)}')
  call start(); write(10, '(G12.3)') 0.09996d0; call done('(G12.3)', '{R(0.09996)}')
  call start(); write(10, '(G12.3)') 0.1d0; call done('(G12.3)', '{R(0.1)}')
  call start(); write(10, '(G12.3)') 99.96d0; call done('(G12.3)', '{R(99.96)}')
  call start(); write(10, '(G12.3)') 999.4d0; call done('(G12.3)', '{R(999.4)}')
  call start(); write(10, '(G12.3)') 999.5d0; call done('(G12.3)', '{R(999.5)}')
  call start(); write(10, '(G12.3)') -1d10; call done('(G12.3)', '{R(-1e10)}')
  call start(); write(10, '(G12.3)') 1d100; call done('(G12.3)', '{R(1e100)}')
  call start(); write(10, '(G12.3)') 5; call done('(G12.3)', '{I(5)}')
  call start(); write(10, '(G12.3)') 'abc'; call done('(G12.3)', '{S("abc")}')
  call start(); write(10, '(1G13.6)') pi; call done('(1G13.6)', '{R(kPi)}')
  call start(); write(10, '(1G18.4)') -pi * 1d-5; call done('(1G18.4)', '{R(-kPi * 1e-5)}')
  call start(); write(10, '(1G10.3)') 2.5d0; call done('(1G10.3)', '{R(2.5)}')
  call start(); write(10, '(G20.10)') 1d0 / 7d0; call done('(G20.10)', '{R(1.0 / 7.0)}')
  call start(); write(10, '(G20.6)') 123456.5d0; call done('(G20.6)', '{R(123456.5)}')
  call start(); write(10, '(G11.5)') -0.5d0; call done('(G11.5)', '{R(-0.5)}')
  call start(); write(10, '(G13.5)') 12345.5d0; call done('(G13.5)', '{R(12345.5)}')
  call start(); write(10, '(G15.5)') 1d-3; call done('(G15.5)', '{R(1e-3)}')
  call start(); write(10, '(G10.4)') 9999.5d0; call done('(G10.4)', '{R(9999.5)}')
  call start(); write(10, '(G9.3)') -0d0; call done('(G9.3)', '{R(-0.0)}')
  call start(); write(10, '(G9.3)') 12345d0; call done('(G9.3)', '{R(12345.0)}')
  call start(); write(10, '(G8.1)') 0.5d0; call done('(G8.1)', '{R(0.5)}')
  call start(); write(10, '(G8.1)') 0.25d0; call done('(G8.1)', '{R(0.25)}')
  call start(); write(10, '(G8.1)') 9.5d0; call done('(G8.1)', '{R(9.5)}')
  call start(); write(10, '(G5.3)') 1.5d0; call done('(G5.3)', '{R(1.5)}')
  call start(); write(10, '(G12.3)') nan; call done('(G12.3)', '{R(kNaN)}')
  call start(); write(10, '(20G13.5)') pi, -third, 1d20; call done('(20G13.5)', '{R(kPi), R(-kThird), R(1e20)}')
  call start(); write(10, '(1G9.2,1A1)') 1.5d0, 'x'; call done('(1G9.2,1A1)', '{R(1.5), S("x")}')
  call start(); write(10, '(24(1A1,G9.3))') 'a', 1.5d0, 'b', -2d-4, 'c', 1d5
  call done('(24(1A1,G9.3))', '{S("a"), R(1.5), S("b"), R(-2e-4), S("c"), R(1e5)}')
  ! G around every limit between its forms, for several widths and digit counts
  call g_around('(6G8.1)', 0.095d0, '0.095')
  call g_around('(6G8.1)', 0.95d0, '0.95')
  call g_around('(6G8.1)', 9.5d0, '9.5')
  call g_around('(6G6.1)', 0.095d0, '0.095')
  call g_around('(6G6.1)', 0.95d0, '0.95')
  call g_around('(6G7.2)', 9.95d0, '9.95')
  call g_around('(6G10.3)', 0.09995d0, '0.09995')
  call g_around('(6G10.3)', 0.9995d0, '0.9995')
  call g_around('(6G10.3)', 9.995d0, '9.995')
  call g_around('(6G10.3)', 99.95d0, '99.95')
  call g_around('(6G10.3)', 999.5d0, '999.5')
  call g_around('(6G12.5)', 0.0999995d0, '0.0999995')
  call g_around('(6G12.5)', 0.999995d0, '0.999995')
  call g_around('(6G12.5)', 9.99995d0, '9.99995')
  call g_around('(6G12.5)', 99.9995d0, '99.9995')
  call g_around('(6G12.5)', 999.995d0, '999.995')
  call g_around('(6G12.5)', 9999.95d0, '9999.95')
  call g_around('(6G12.5)', 99999.5d0, '99999.5')
  call g_around('(6G15.7)', 0.099999995d0, '0.099999995')
  call g_around('(6G15.7)', 0.99999995d0, '0.99999995')
  call g_around('(6G15.7)', 9.9999995d0, '9.9999995')
  call g_around('(6G15.7)', 99.999995d0, '99.999995')
  call g_around('(6G15.7)', 999.99995d0, '999.99995')
  call g_around('(6G15.7)', 9999.9995d0, '9999.9995')
  call g_around('(6G15.7)', 99999.995d0, '99999.995')
  call g_around('(6G15.7)', 999999.95d0, '999999.95')
  call g_around('(6G15.7)', 9999999.5d0, '9999999.5')
  call g_around('(6G31.26)', 1d25, '1e25')
  call g_around4('(3G8.1)', 0.95, '0.95f')
  call g_around4('(3G12.6)', 0.09999995, '0.09999995f')
  call g_around4('(3G13.7)', 9999999.5, '9999999.5f')
  ! Texts of length 0
  call start(); write(10, '(A,A3,A,I2)') c0, c0, 'x', 5; call done('(A,A3,A,I2)', '{S(""), S(""), S("x"), I(5)}')
  call start(); write(10, '(G5.1,A)') c0, '|'; call done('(G5.1,A)', '{S(""), S("|")}')
  ! Characters and mixed records
  call start(); write(10, '(1A1)') 'xyz'; call done('(1A1)', '{S("xyz")}')
  call start(); write(10, '(1A20)') 'right'; call done('(1A20)', '{S("right")}')
  call start(); write(10, '(1A44)') 'a text of exactly forty-four characters ....'
  call done('(1A44)', '{S("a text of exactly forty-four characters ....")}')
  call start(); write(10, '(1A45)') 'x'; call done('(1A45)', '{S("x")}')
  call start(); write(10, '(1A70)') 'seventy'; call done('(1A70)', '{S("seventy")}')
  call start(); write(10, '(1A81)') 'cut'; call done('(1A81)', '{S("cut")}')
  call start(); write(10, '(1A95)') 'wide'; call done('(1A95)', '{S("wide")}')
  call start(); write(10, '(4X,A)') 'abc  '; call done('(4X,A)', '{S("abc  ")}')
  call start(); write(10, '(200A)') 'a', 'bc', 'd'; call done('(200A)', '{S("a"), S("bc"), S("d")}')
  call start(); write(10, '(248A1)') 'p', 'q'; call done('(248A1)', '{S("p"), S("q")}')
  call start(); write(10, '(1A22,4(I4,1X))') 'series', 1, 2, 3, 4, 5, 6
  call done('(1A22,4(I4,1X))', '{S("series"), I(1), I(2), I(3), I(4), I(5), I(6)}')
  call start(); write(10, '(1A13,I4,4F14.4)') 'name', 12, pi, -pi, 0d0, 1d9
  call done('(1A13,I4,4F14.4)', '{S("name"), I(12), R(kPi), R(-kPi), R(0.0), R(1e9)}')
  call start(); write(10, '(I3,A)') 42, 'x'; call done('(I3,A)', '{I(42), S("x")}')
  call start(); write(10, '(1I7,A,3X,A)') -17, 'ab', 'cd'; call done('(1I7,A,3X,A)', '{I(-17), S("ab"), S("cd")}')
  call start(); write(10, '(I1,A)') 3, 'z'; call done('(I1,A)', '{I(3), S("z")}')
  call start(); write(10, '(I2,A)') 12, ' y'; call done('(I2,A)', '{I(12), S(" y")}')
  call start(); write(10, '(I2,1X,I2,1X,A)') 1, 2, 'end'; call done('(I2,1X,I2,1X,A)', '{I(1), I(2), S("end")}')
  call start(); write(10, '(I4,1A1,I3)') 2024, '-', 7; call done('(I4,1A1,I3)', '{I(2024), S("-"), I(7)}')
  call start(); write(10, '(I4,1A1,I3,1A1)') 2024, '/', 12, '*'
  call done('(I4,1A1,I3,1A1)', '{I(2024), S("/"), I(12), S("*")}')
  call start(); write(10, '(I4,1A1,I3,1X,1A1)') 1999, '.', 365, 'Q'
  call done('(I4,1A1,I3,1X,1A1)', '{I(1999), S("."), I(365), S("Q")}')
  call start(); write(10, '(I4,4X,1A1)') 5, 'k'; call done('(I4,4X,1A1)', '{I(5), S("k")}')
  call start(); write(10, '(I4,5X,1A1)') 5, 'k'; call done('(I4,5X,1A1)', '{I(5), S("k")}')
  call start(); write(10, '(I5,3X,A)') 100, 'label'; call done('(I5,3X,A)', '{I(100), S("label")}')
  call start(); write(10, '(I5,3F20.6)') 1, pi, -third, 1d10; call done('(I5,3F20.6)', '{I(1), R(kPi), R(-kThird), R(1e10)}')
  call start(); write(10, '(I4,3F25.10)') 9, pi, -third, 0.5d0; call done('(I4,3F25.10)', '{I(9), R(kPi), R(-kThird), R(0.5)}')
  call start(); write(10, '(I4,3F20.10)') 9, pi, -third, 0.5d0; call done('(I4,3F20.10)', '{I(9), R(kPi), R(-kThird), R(0.5)}')
  call start(); write(10, '(3I4,4F13.3)') 1, 2, 3, pi, 2d0, -2d0, 1d8
  call done('(3I4,4F13.3)', '{I(1), I(2), I(3), R(kPi), R(2.0), R(-2.0), R(1e8)}')
  call start(); write(10, '(1F9.3,1A1)') 2.5d0, '%'; call done('(1F9.3,1A1)', '{R(2.5), S("%")}')
  call start(); write(10, '(37X,I4)') 77; call done('(37X,I4)', '{I(77)}')
  call start(); write(10, '(51X,10F4.0)') 1d0, 22d0, -3d0; call done('(51X,10F4.0)', '{R(1.0), R(22.0), R(-3.0)}')
  call start(); write(10, '(51X,1A12)') 'tail'; call done('(51X,1A12)', '{S("tail")}')
  call start(); write(10, '(51X,6I4)') 1, 2; call done('(51X,6I4)', '{I(1), I(2)}')
  call start(); write(10, '(51X,I4)') 10; call done('(51X,I4)', '{I(10)}')
  call start(); write(10, '(BN,I7)') 1234; call done('(BN,I7)', '{I(1234)}')
  call start(); write(10, '(BN,I4)') -12; call done('(BN,I4)', '{I(-12)}')
  call start(); write(10, '(A,4X,A)') 'ab'; call done('(A,4X,A)', '{S("ab")}')
  call start(); write(10, '(I4,4X)') 1; call done('(I4,4X)', '{I(1)}')
  call start(); write(10, '(I2,/,I2)') 1, 2; call done('(I2,/,I2)', '{I(1), I(2)}')
  call start(); write(10, '(/)'); call done('(/)', '{}')
  call start(); write(10, '(200A)'); call done('(200A)', '{}')
  call start(); write(10, '(4X,A)'); call done('(4X,A)', '{}')
  call start(); write(10, '(3(I2,1X),2(F4.1))') 1, 2, 3, 1d0, 2d0, 3d0, 4d0, 5d0
  call done('(3(I2,1X),2(F4.1))', '{I(1), I(2), I(3), R(1.0), R(2.0), R(3.0), R(4.0), R(5.0)}')
  call start(); write(10, '(I2,2(I3,3(I2)))') (k, k = 1, 12)
  call done('(I2,2(I3,3(I2)))', '{ints(1, 1, 12)}')

  ! Quoted texts, tabs, a colon
  call start(); write(10, "('n=',I2,' it''s'/T6,'x',TL3,'ab',TR1,I1)") 7, 8
  call done("('n=',I2,' it''s'/T6,'x',TL3,'ab',TR1,I1)", '{I(7), I(8)}')
  call start(); write(10, "(I2,:,' and ',I2)") 1; call done("(I2,:,' and ',I2)", '{I(1)}')
  call start(); write(10, "(I2,' and ',I2)") 1; call done("(I2,' and ',I2)", '{I(1)}')
  call start(); write(10, '()'); call done('()', '{}')

  print '(A)', '// ---- read_cases()'
  call read_reals('(F5.2)', '12345', 1)
  call read_reals('(F5.2)', '1.5  ', 1)
  call read_reals('(F5.2)', ' 1 2 ', 1)
  call read_reals('(F5.2)', '  -  ', 1)
  call read_reals('(F5.2)', '-.   ', 1)
  call read_reals('(F5.2)', '   . ', 1)
  call read_reals('(F5.2)', '     ', 1)
  call read_reals('(F5.2)', '-   1', 1)
  call read_reals('(F5.2)', 'E3   ', 1)
  call read_reals('(F8.2)', '1.5E3', 1)
  call read_reals('(F8.2)', '1.5D3', 1)
  call read_reals('(F8.2)', '1.5+3', 1)
  call read_reals('(F8.2)', '1.5e-3', 1)
  call read_reals('(F8.2)', '15E-1', 1)
  call read_reals('(F8.0)', '15E-1', 1)
  call read_reals('(F8.2)', '1d-3', 1)
  call read_reals('(F8.2)', '1.5 E 3', 1)
  call read_reals('(F8.2)', '+.5', 1)
  call read_reals('(F8.3)', '5.', 1)
  call read_reals('(F12.2)', '1E400', 1)
  call read_reals('(F12.2)', '-1E-400', 1)
  call read_reals('(F12.2)', 'Inf', 1)
  call read_reals('(E10.3)', '  0.125E+01', 1)
  call read_reals('(E10.3)', '      1234', 1)
  call read_reals('(G10.3)', '-1.5+201', 1)
  call read_reals('(1G13.6)', '3.14159', 1)
  call read_reals('(1E20.10)', '  0.3141592654E+01', 1)
  call read_reals('(25D12.4)', '  0.1000D+01       12345 -2.5D-5', 3)
  call read_reals('(51X,10F4.0)', 'the first fifty-one columns are skipped ..........!  12 3.5-1.0   7', 5)
  call read_reals('(2F5.1)', '  12', 2)
  call read_reals('(F30.10)', '0.333333333333333314829616256247', 1)
  call read_ints('(I4)', '12', 1)
  call read_ints('(BN,I4)', '1 2 ', 1)
  call read_ints('(BN,I4)', '    ', 1)
  call read_ints('(BN,I7)', ' -1 2 3', 1)
  call read_ints('(BN,I7)', '+000012', 1)
  call read_ints('(I12)', '-2147483648', 1)
  call read_ints('(I12)', ' 2147483647', 1)
  call read_ints('(51X,I4)', 'the first fifty-one columns are skipped ..........!  10xyz', 1)
  call read_ints('(37X,I4)', 'thirty-seven columns are skipped .... 1234', 1)
  call read_ints('(200I1)', '0010', 4)
  call read_ints('(200I1)', '12', 4)
  call read_ints('(2I5)', '   12', 2)
  call read_ints('(I4,2I2.2)', '20240131', 3)
  call read_ints('(3I2)', '1 -2+3', 3)
  call read_ints('(G5.2)', '  -42', 1)
  call read_ints('(BZ,I4)', '1 2 ', 1)
  call read_ints('(BZ,I4,BN,I4)', ' 1 2 1 2', 2)
  call read_reals('(BZ,F6.2)', ' 1 2  ', 1)

  print '(A)', '// ---- bad[] of FormatRead.BadFieldIsDataError'
  call bad_real('(F5.2)', '1X3')
  call bad_real('(F5.2)', 'abc')
  call bad_real('(F5.2)', '1.2.3')
  call bad_real('(F5.2)', '1E')
  call bad_real('(F5.2)', '1.5E')
  call bad_real('(F5.2)', '1e+')
  call bad_real('(F5.2)', '1+')
  call bad_real('(F5.2)', 'E')
  call bad_real('(E10.3)', '1.0E+0x')
  call bad_real('(G10.3)', '1,5')
  call bad_real('(D12.4)', '0.1000D+01D')
  call bad_int('(I4)', '-')
  call bad_int('(I4)', '+')
  call bad_int('(I4)', '1.5')
  call bad_int('(I4)', 'abc')
  call bad_int('(I4)', '1e3')
  call bad_int('(I4)', '1-2')
  call bad_int('(I2)', '1-')
  call bad_int('(I12)', '2147483648')
  call bad_int('(I12)', '-2147483649')
  call bad_int('(I20)', '99999999999999999999')

  print '(A)', '// ---- rows[] of FormatRead.CharacterFields'
  call read_char('(A8)', '12345678', c5)
  call read_char('(A3)', '12345678', c5)
  call read_char('(A)', '12345678', c5)
  call read_char('(A10)', '12345678', c5)
  call read_char('(A5)', 'ab', c3)
  call read_char('(A8)', 'abcdef', c5)
  call read_char('(2X,A8)', 'abcdef', c5)
  call read_char('(7X,A8)', 'abcdef', c5)
  call read_char('(4X,A)', '    text', c5)
  call read_char('(G6.1)', 'abcdef', c3)
  call read_char('(A)', 'abc12', c0)
  call read_char('(2X,A8)', 'ab', c0)
  call read_char('(51X,1A12)', 'the first fifty-one columns are skipped ..........!twelve chars!', c12)
end program
