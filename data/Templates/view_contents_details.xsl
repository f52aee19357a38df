<?xml version="1.0" encoding="UTF-8"?>
<!-- Details view of a story or article (contents view); values a story lacks come from its book. -->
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
          body { font-family: "DejaVu Sans", Verdana, Arial, sans-serif; font-size: 10pt; color: #2b2b2b; margin: 6px; }
          h1 { font-family: "DejaVu Serif", Georgia, serif; font-size: 16pt; color: #3a2414; margin: 0px; }
          .label { color: #8a7560; font-size: 9pt; padding-right: 10px; vertical-align: top; }
          .value { vertical-align: top; }
          .dim { color: #8a7560; }
          .stars { color: #c08a1e; }
          .section { font-family: "DejaVu Serif", Georgia, serif; font-weight: bold; color: #7a3b12; margin-top: 10px; }
          <xsl:if test="$appearance = 'dark'">
          body { color: #e8e2d9; }
          h1 { color: #f0e4d4; }
          .label { color: #b8a48c; }
          .dim { color: #b8a48c; }
          .stars { color: #e6b347; }
          .section { color: #e0a070; }
          </xsl:if>
        </style>
      </head>
      <body><xsl:apply-templates select="bookinfo/booklist/book[1]"/></body>
    </html>
  </xsl:template>

  <xsl:template match="book">
    <xsl:variable name="main" select="mainsection | self::book[not(mainsection)]"/>
    <h1><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="$main"/></xsl:call-template></h1>
    <xsl:if test="$main/subtitle!=''"><div class="dim"><i><xsl:value-of select="$main/subtitle"/></i></div></xsl:if>
    <xsl:if test="$main/credits/credit[role='Author']">
      <div>by <xsl:call-template name="people"><xsl:with-param name="credits" select="$main/credits/credit[role='Author']"/></xsl:call-template></div>
    </xsl:if>
    <table cellspacing="0" cellpadding="2">
      <xsl:call-template name="othercredits"><xsl:with-param name="credits" select="$main/credits/credit"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Series'"/><xsl:with-param name="value" select="$main/series/displayname"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Start Page'"/><xsl:with-param name="value" select="$main/startpage"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Nr of Pages'"/><xsl:with-param name="value" select="$main/pagecount"/></xsl:call-template>
      <xsl:if test="$main/myrating!=''">
        <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'Rating'"/></xsl:call-template></td>
          <td class="value"><xsl:call-template name="rating"><xsl:with-param name="value" select="$main/myrating"/></xsl:call-template></td></tr>
      </xsl:if>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Original Title'"/><xsl:with-param name="value" select="$main/original/origtitle"/></xsl:call-template>
      <xsl:call-template name="frow"><xsl:with-param name="name" select="'Original Publication Date'"/><xsl:with-param name="value" select="$main/original/origpublicationdate/date"/></xsl:call-template>
    </table>
    <xsl:if test="$main/characters/character">
      <div class="section">Characters</div>
      <div><xsl:call-template name="list"><xsl:with-param name="items" select="$main/characters/character"/></xsl:call-template></div>
    </xsl:if>
    <xsl:if test="$main/plot!=''"><div class="section">Plot</div><div><xsl:value-of select="$main/plot"/></div></xsl:if>
    <xsl:if test="$main/notes!=''"><div class="section">Notes</div><div><xsl:value-of select="$main/notes"/></div></xsl:if>
  </xsl:template>
</xsl:stylesheet>
