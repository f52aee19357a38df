<?xml version="1.0" encoding="UTF-8"?>
<!-- Details view: plain text list of every value, no pictures. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="vb_common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no"/>
  <xsl:param name="pageheight" select="600"/>
  <xsl:param name="pagewidth" select="800"/>
  <!-- "dark" when the window is dark: the page takes light text on a dark ground. -->
  <xsl:param name="appearance" select="'light'"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <style type="text/css">
          body { font-family: Arial, "DejaVu Sans", sans-serif; font-size: 9pt; color: #000000; margin: 4px; }
          .label { color: #555555; padding-right: 8px; vertical-align: top; }
          .value { vertical-align: top; }
          h2 { font-size: 12pt; margin: 0px; }
          <xsl:if test="$appearance = 'dark'">
          body { color: #eeeeee; }
          .label { color: #b0b0b0; }
          </xsl:if>
        </style>
      </head>
      <body><xsl:apply-templates select="bookinfo/booklist/book[1]"/></body>
    </html>
  </xsl:template>

  <xsl:template match="book">
    <xsl:variable name="main" select="mainsection"/>
    <h2><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="$main"/></xsl:call-template></h2>
    <table cellspacing="0" cellpadding="1">
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Sub Title'"/><xsl:with-param name="value" select="$main/subtitle"/></xsl:call-template>
      <xsl:if test="$main/credits/credit">
        <xsl:call-template name="othercredits"><xsl:with-param name="credits" select="$main/credits/credit"/></xsl:call-template>
        <xsl:if test="$main/credits/credit[role='Author']">
          <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'Author'"/></xsl:call-template></td>
            <td class="value"><xsl:call-template name="people"><xsl:with-param name="credits" select="$main/credits/credit[role='Author']"/><xsl:with-param name="links" select="false()"/></xsl:call-template></td></tr>
        </xsl:if>
      </xsl:if>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Series'"/><xsl:with-param name="value" select="$main/series/displayname"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Publisher'"/><xsl:with-param name="value" select="publisher/displayname"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Publication Date'"/><xsl:with-param name="value" select="publicationdate/date"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Format'"/><xsl:with-param name="value" select="format/displayname"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Nr of Pages'"/><xsl:with-param name="value" select="$main/pagecount"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'ISBN'"/><xsl:with-param name="value" select="isbn"/></xsl:call-template>
      <xsl:if test="genres/genre">
        <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'Genre'"/></xsl:call-template></td>
          <td class="value"><xsl:call-template name="list"><xsl:with-param name="items" select="genres/genre"/></xsl:call-template></td></tr>
      </xsl:if>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Language'"/><xsl:with-param name="value" select="language/displayname"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Rating'"/><xsl:with-param name="value" select="$main/myrating"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Condition'"/><xsl:with-param name="value" select="condition/displayname"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Location'"/><xsl:with-param name="value" select="location/displayname"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Loaned To'"/><xsl:with-param name="value" select="loan/loanedto/displayname"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Plot'"/><xsl:with-param name="value" select="$main/plot"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Notes'"/><xsl:with-param name="value" select="$main/notes"/></xsl:call-template>
    </table>
  </xsl:template>
</xsl:stylesheet>
